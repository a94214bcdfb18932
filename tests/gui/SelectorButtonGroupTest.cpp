/*
 * Checks in both directions that a row of selector buttons and its choice parameter agree: a click
 * has to write the right index once, and an outside change has to light the right button without a
 * write back. The fixture builds a processor, a spy as owner and one group per case, and the same
 * tests run over cases that differ in how a button is matched to its index. Clicks are delivered
 * through the message loop, so the tests run it before they look at the result.
 */
#include "gui/SelectorButtonGroup.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ParameterWriteCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace QvSelectorButtonGroupTest
{
namespace
{
using Variant = SelectorButtonGroup::Variant;

// The cases live as long as the test registry, which outlives JUCE's leak
// detector, so they hold plain texts rather than StringArrays.
using Texts = std::vector<const char*>;

// The position and the index are kept apart because a button's place need not be its index: in the
// reversed vowel case the button at place 1 writes 3. The names and ids stay empty in cases that
// do not match by them.
struct GroupCase
{
    const char* label;
    const char* parameterID;
    Variant variant;
    Texts captions;
    Texts names;
    Texts ids;
    int position;      // the button clicked
    int expectedIndex; // the index the click writes
};

std::ostream& operator<< (std::ostream& os, const GroupCase& c) { return os << c.label; }

juce::StringArray toStringArray (const Texts& texts) { return { texts.data(), (int) texts.size() }; }


struct OwnerSpy : juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override { heard.add (b); }
    juce::Array<juce::Button*> heard;
};

class SelectorGroup : public ::testing::TestWithParam<GroupCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        param = processor.valueTreeState->getParameter (c.parameterID);
        // A fatal failure here also keeps the test body from running, so the tests can use the
        // parameter and the group without null checks.
        ASSERT_NE (param, nullptr);
        SelectorButtonGroup::Setup s;
        s.parameterID = c.parameterID;
        s.captions = toStringArray (c.captions);
        s.componentNames = toStringArray (c.names);
        s.componentIds = toStringArray (c.ids);
        s.variant = c.variant;
        s.radioGroup = 1000;
        s.owner = &owner;
        group = std::make_unique<SelectorButtonGroup> (*processor.valueTreeState,
                                                       std::make_unique<QvEcho3_CLAF_DelayModeButton>(), s);
        group->setBounds (0, 0, 300, 20);
    }

    void setOutside (float plain) { param->setValueNotifyingHost (param->convertTo0to1 (plain)); }
    float plainValue() const { return param->convertFrom0to1 (param->getValue()); }
    // Gives the place of the lit button only if exactly one is lit. None or several give -2, which
    // no expected place equals, so a stray second light fails a test too.
    int litPosition()
    {
        int lit = -1, count = 0;
        for (int p = 0; p < group->getNumButtons(); ++p)
            if (group->getButton (p).getToggleState())
                lit = p, ++count;
        return count == 1 ? lit : -2;
    }

    // Members are destroyed in reverse order, so the group goes first, while the owner and the
    // parameter state it was given still exist.
    Qvecho3AudioProcessor processor;
    juce::RangedAudioParameter* param = nullptr;
    OwnerSpy owner;
    std::unique_ptr<SelectorButtonGroup> group;
};

const Texts engines { "SIMPLE", "DUAL", "M-TAP", "LOFI", "FORMANT", "PM" };
} // namespace

// The second click must cause one write, and the first half shows that a lit button causes none,
// so a case must name a button that the default value does not light.
TEST_P (SelectorGroup, ClickWritesOnceAndTheLitButtonWritesNothing)
{
    const auto& c = GetParam();
    const int before = litPosition();
    ASSERT_GE (before, 0);
    ASSERT_EQ (group->indexOfButton (&group->getButton (before)), (int) plainValue());
    ParameterWriteCounter counter (*param);

    group->getButton (before).triggerClick();
    runMessageLoopFor (40);
    EXPECT_TRUE (counter.writes.empty()) << "the lit button wrote";
    EXPECT_EQ (litPosition(), before);

    group->getButton (c.position).triggerClick();
    runMessageLoopFor (40);
    ASSERT_EQ (counter.writes.size(), 1u);
    EXPECT_EQ (counter.writes[0], (float) c.expectedIndex);
    EXPECT_EQ (litPosition(), c.position);
    EXPECT_EQ (group->getSelectedIndex(), c.expectedIndex);
}

TEST_P (SelectorGroup, FollowingLightsTheButtonAndNeverWrites)
{
    const auto& c = GetParam();
    if (c.variant == Variant::deferredToggleScan)
        GTEST_SKIP() << "its owner follows";
    const int last = group->getNumButtons() - 1;
    setOutside ((float) c.expectedIndex);
    runMessageLoopFor (20);
    EXPECT_EQ (litPosition(), c.position);
    EXPECT_TRUE (owner.heard.contains (&group->getButton (c.position)));

    // Two quick outside changes: the later value stays, nothing is written back.
    ParameterWriteCounter counter (*param);
    // The two changes go to the two ends, ordered so that each one is a real change: index 5 of 6
    // gives 0 then 5, while index 0 of 2 gives 1 then 0.
    const int first = c.expectedIndex == 0 ? last : 0;
    setOutside ((float) first);
    setOutside ((float) last - (float) first);
    // Taken before the loop runs, so a write that the group makes later shows as a difference.
    const auto hostValues = counter.writes;
    runMessageLoopFor (200);
    EXPECT_EQ (counter.writes, hostValues);
    EXPECT_EQ (plainValue(), (float) (last - first));
    EXPECT_EQ (group->getSelectedIndex(), last - first);
    EXPECT_EQ (group->buttonForIndex (last - first), &group->getButton (litPosition()));
}

TEST_P (SelectorGroup, DeferredOwnerFollowsWithoutWriting)
{
    const auto& c = GetParam();
    runMessageLoopFor (20);
    ParameterWriteCounter counter (*param);
    // The first call moves the light and leaves the parameter alone. 99 and -1 name no button and
    // must leave the light where it is.
    group->followIndex (c.expectedIndex);
    group->followIndex (99);
    group->followIndex (-1);
    runMessageLoopFor (20);
    EXPECT_TRUE (counter.writes.empty());
    EXPECT_EQ (litPosition(), c.position);
    EXPECT_EQ (SelectorButtonGroup::indexFromValue (std::nan ("")), -1);
    EXPECT_EQ (SelectorButtonGroup::indexFromValue (2.9), 2);
}

// The labels become part of the test names, so they have to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Variants, SelectorGroup, ::testing::Values (
    GroupCase { "engine_by_text", "delay_enginetype", Variant::buttonText, engines, {}, {}, 5, 5 },
    GroupCase { "range_by_name", "dual_timerange2", Variant::componentName, { "S", "M", "L" },
                { "short", "medium", "long" }, {}, 2, 2 },
    GroupCase { "pan_pre", "delaymain_panlocation", Variant::buttonText, { "Pre", "Post" }, {}, {}, 0, 0 },
    GroupCase { "vowel_reversed", "formant_vowelleft", Variant::componentIdReversed, { "a", "e", "i", "o", "u" },
                {}, { "0", "1", "2", "3", "4" }, 1, 3 },
    GroupCase { "timemul_scan", "pm_timemul", Variant::toggleScan,
                { "1x", "2x", "4x", "8x", "1.5", "3", "6", "12" }, {}, {}, 6, 6 },
    GroupCase { "filter_deferred", "postfilter_filtertype", Variant::deferredToggleScan,
                { "HP/LP", "3Band", "SVF", "Tilt" }, {}, {}, 3, 3 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });
} // namespace QvSelectorButtonGroupTest
