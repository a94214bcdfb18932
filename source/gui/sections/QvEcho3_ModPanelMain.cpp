/*
 * Assembles one modulation slot: a header row of controls above an area that shows one of four
 * source views, or none. Menu changes and changes of the source parameter both end in
 * selectSource(), which stores the index in selectedSource and lets showSelectedSource() place and
 * reveal the view. Random and reset act on the controls of the selected view and send
 * notifications, so whatever is attached to those controls follows.
 */
#include "gui/sections/QvEcho3_ModPanelMain.h"

#include "gui/sections/QvEcho3_SectionHelpers.h"

#include <cmath>

using qvsection::roundOf;
using qvsection::setButtonColours;
using qvsection::truncOf;

// The order is shared: entry i has menu ID i + 1, and the same i picks the view in
// showSelectedSource() and the branch in buttonClicked().
const char* const QvEcho3_ModPanelMain::modSourceMenuItems[4] = { "LFO", "Env Follower", "Step SEQ", "Grid SEQ" };

QvEcho3_ModPanelMain::QvEcho3_ModPanelMain (juce::AudioProcessorValueTreeState& state, juce::Value lfoPhase,
                                            juce::Value lfoRandom, juce::Value envLevel, juce::Value stepPosition,
                                            juce::Value gridPosition, int index)
    : slotIndex (index)
{
    // All four views are built up front and live as long as the panel, so switching the source
    // only changes visibility and bounds, and the state of a hidden view is kept.
    lfoPanel = std::make_unique<LfoPanel> (state, lfoPhase, lfoRandom, slotIndex);
    addAndMakeVisible (*lfoPanel);
    envPanel = std::make_unique<EnvFollowerPanel> (state, envLevel, slotIndex);
    addAndMakeVisible (*envPanel);
    stepPanel = std::make_unique<StepSeqPanel> (state, stepPosition, slotIndex);
    addAndMakeVisible (*stepPanel);
    gridPanel = std::make_unique<GridSeqPanel> (state, gridPosition, slotIndex);
    addAndMakeVisible (*gridPanel);

    onOffButton.setLookAndFeel (&onOffLook);
    onOffButton.setClickingTogglesState (true);
    onOffButton.setColour (juce::TextButton::buttonOnColourId, guiPalette[35]);
    onOffButton.setColour (juce::TextButton::buttonColourId, guiPalette[34]);
    addAndMakeVisible (onOffButton);

    sourceMenu.setLookAndFeel (&menuLook);
    sourceMenu.addListener (this);
    // IDs start at 1 because a JUCE combo box uses 0 for no selection.
    for (int i = 0; i < 4; ++i)
        sourceMenu.addItem (modSourceMenuItems[i], i + 1);
    sourceMenu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff272727));
    sourceMenu.setColour (juce::ComboBox::textColourId, juce::Colour (0xff35e3c1));
    sourceMenu.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff757575));
    // A PopupMenu has no colours of its own, so those of the opened list are set on the look.
    menuLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    menuLook.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    menuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffeeeeee));
    menuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff181818));
    addAndMakeVisible (sourceMenu);

    qvsection::setUpNumberBox (smoothKnob, "Smth ", numbBoxLook, 0xff272727);
    addAndMakeVisible (smoothKnob);

    // The component ID, not the caption, tells buttonClicked() which button was pressed. The
    // struct holds references, so the copies made by the loop still act on the member buttons.
    struct HeaderButton { juce::TextButton& b; juce::LookAndFeel& look; const char* text; const char* id; };
    for (const HeaderButton h : { HeaderButton { leftButton, arrowLook, "<", "left" },
                                  HeaderButton { rightButton, arrowLook, ">", "right" },
                                  HeaderButton { rndButton, rndRstLook, "R", "rnd" },
                                  HeaderButton { rstButton, rndRstLook, "C", "rst" } })
    {
        h.b.setLookAndFeel (&h.look);
        h.b.addListener (this);
        h.b.setButtonText (h.text);
        h.b.setComponentID (h.id);
        setButtonColours (h.b, 0xff0f0f0f, 0xff272727, 0xffdddddd, 0xff757575);
        addAndMakeVisible (h.b);
    }

    // Only slots 0 and 1 have parameters, such as "mod_onoff1" for slot 0. Any other slot starts
    // with no view and changes only through its menu.
    if (slotIndex == 0 || slotIndex == 1)
    {
        const juce::String n (slotIndex + 1);
        onOffAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, "mod_onoff" + n, onOffButton);
        sourceMenuAttachment = std::make_unique<QvEcho3_ComboBoxAttachment> (state, "mod_typemenu" + n, sourceMenu);
        smoothAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, "mod_smooth" + n, smoothKnob);

        // Our menu attachment updates the menu silently, so the view follows
        // the parameter itself, from its value now and on every change; 4 and
        // 5 have no item and show no view.
        if (auto* p = state.getParameter ("mod_typemenu" + n))
        {
            const auto follow = [this] (float plain)
            {
                // A value that is not finite is turned into -1 before rounding, as it has no valid
                // integer form. So 1.6 selects view 2, while 4 becomes -1 and hides them all.
                const int v = std::isfinite (plain) ? juce::roundToInt (plain) : -1;
                selectSource (juce::isPositiveAndBelow (v, 4) ? v : -1);
            };
            // A ParameterAttachment does not report the current value on creation, hence the
            // direct call to follow() below. The lambda uses this panel, so the attachment must
            // not outlive the views.
            sourceFollower = std::make_unique<juce::ParameterAttachment> (*p, follow, nullptr);
            follow (qvPlainValueOf (*p));
        }
    }
    setOpaque (true);
}

QvEcho3_ModPanelMain::~QvEcho3_ModPanelMain()
{
    // The follower goes first, because its callback reaches into the views released below. The
    // remaining attachments are dropped while their controls still exist.
    sourceFollower.reset();
    onOffAttachment.reset();
    gridPanel.reset();
    stepPanel.reset();
    envPanel.reset();
    lfoPanel.reset();
    smoothAttachment.reset();
    sourceMenuAttachment.reset();
    sourceMenu.removeListener (this);
    // The controls let go of the look members before either are destroyed.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &smoothKnob, &rstButton, &rndButton,
                                                                        &rightButton, &leftButton, &sourceMenu,
                                                                        &onOffButton })
        c->setLookAndFeel (nullptr);
}

void QvEcho3_ModPanelMain::selectSource (int index)
{
    // One user choice can arrive twice, from the menu and from the parameter; the second call
    // finds the index already stored and does nothing.
    if (index == selectedSource)
        return;
    selectedSource = index;
    showSelectedSource();
}

void QvEcho3_ModPanelMain::showSelectedSource()
{
    juce::Component* views[] = { lfoPanel.get(), envPanel.get(), stepPanel.get(), gridPanel.get() };
    // Hiding every view first means that -1, which fails the range check below, leaves the area
    // empty. Only the chosen view is given bounds; the others get theirs when they are selected.
    for (auto* v : views)
        v->setVisible (false);
    if (juce::isPositiveAndBelow (selectedSource, (int) std::size (views)))
    {
        views[selectedSource]->setBounds (sourceArea);
        views[selectedSource]->setVisible (true);
    }
}

void QvEcho3_ModPanelMain::resized()
{
    const int w = getWidth(), h = getHeight();
    const int H = roundOf (0.113f, h), y = roundOf (0.029f, h);
    onOffButton.setBounds (roundOf (0.025f, w), roundOf (0.033f, h), H, H);

    // The menu's left edge and its width are the same number, so it ends at 2 * m. At w = 400 it
    // spans 104 to 208, the left arrow starts at 214 and the right one at 234. The fixed minimum
    // gaps keep the controls apart on a narrow panel.
    const int m = roundOf (0.26f, w);
    sourceMenu.setBounds (m, y, m, H);
    const int a = roundOf (0.04f, w);
    leftButton.setBounds (2 * m + juce::jmax (roundOf (0.015f, w), 2), y, a, H);
    rightButton.setBounds (leftButton.getRight() + juce::jmax (roundOf (0.009f, w), 2), y, a, H);
    smoothKnob.setBounds (rightButton.getRight() + juce::jmax (roundOf (0.04f, w), 1), y, roundOf (0.17f, w), H);
    const int b = (int) (1.16f * (float) a);
    rndButton.setBounds (smoothKnob.getRight() + juce::jmax (roundOf (0.04f, w), 2), y, b, H);
    rstButton.setBounds (rndButton.getRight() + juce::jmax (roundOf (0.009f, w), 2), y, b, H);

    // The bar is limited to the panel's height, so the area below never gets a negative height.
    const int t = juce::jmin (roundOf (titleBarRatio, h), h);
    sourceArea = { 0, t, w, h - t };
    // Moves the visible view into the new area, and hides the other views if no source has been
    // selected yet.
    showSelectedSource();
}

void QvEcho3_ModPanelMain::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (guiPalette[3]);
    // Uses the same ratio as resized(), so the painted bar ends where the source view begins.
    const int H0 = roundOf (titleBarRatio, h);
    g.setColour (guiPalette[4]);
    g.fillRect (0, 0, w, H0);

    // The gap is at least 2 pixels but never more than the bar, so the text height cannot fall
    // below 0.
    const int gap = juce::jmin (juce::jmax (truncOf (0.05f, H0), 2), H0);
    const int x = juce::jmin (truncOf (0.11f, w), w);
    g.setColour (guiPalette[5]);
    g.setFont (juce::Font ("Robot Bold", (float) truncOf (0.7f, H0 - gap), juce::Font::bold));
    // Slot 0 reads "MOD1". The text stays on one line and may be squeezed to 0.3 of its width
    // before it is cut.
    g.drawFittedText ("MOD" + juce::String (slotIndex + 1),
                      { x, roundOf (0.0076f, h), (w - x) - juce::jmin (truncOf (0.67f, w - x), w - x), H0 - gap },
                      juce::Justification::left, 1, 0.3f);
}

void QvEcho3_ModPanelMain::comboBoxChanged (juce::ComboBox*)
{
    // With no item selected the index is -1, which hides every view.
    selectSource (sourceMenu.getSelectedItemIndex());
}

void QvEcho3_ModPanelMain::buttonClicked (juce::Button* button)
{
    const auto id = button->getComponentID();
    if (id == "left" || id == "right")
    {
        const int v = sourceMenu.getSelectedItemIndex();
        // The arrows wrap around: left from 0 goes to 3, and right from 3 goes to 0. With nothing
        // selected (-1), left gives 3 and right gives 0.
        const int target = id == "left" ? (v > 0 ? v - 1 : 3) : (v + 1) % 4;
        // The notification matters here: through it the new choice reaches comboBoxChanged() and
        // so the view.
        sourceMenu.setSelectedId (sourceMenu.getItemId (target), juce::sendNotification);
        return;
    }
    if (id != "rnd" && id != "rst")
        return;

    const bool random = id == "rnd";
    juce::Random rng;
    rng.setSeedRandomly();
    // Only the selected source is changed; with -1 no branch runs. The on/off switch and the
    // smoothing are left alone in every case.
    if (selectedSource == 0)
    {
        auto& lfo = *lfoPanel;
        // nextInt (6) yields 0 to 5, one for each wave button, and reset picks the first.
        if (lfo.waveSelector != nullptr)
            lfo.waveSelector->selectorSlider.setValue (random ? rng.nextInt (6) : 0, juce::sendNotificationAsync);
        // On reset the left side is false, so the switch always ends up off. The notification also
        // brings the rate knob's sync mode up to date through LfoPanel::buttonClicked().
        lfo.syncButton.setToggleState (random && rng.nextBool(), juce::sendNotification);
        lfo.rateKnob.setValue (random ? rng.nextFloat() : 0.3f, juce::sendNotification);
        lfo.phaseKnob.setValue (random ? rng.nextFloat() : 0.0f, juce::sendNotification);
    }
    else if (selectedSource == 1)
    {
        for (auto* k : std::initializer_list<juce::Slider*> { &envPanel->gainKnob, &envPanel->attackKnob,
                                                              &envPanel->releaseKnob })
            k->setValue (random ? rng.nextFloat() : 0.5f, juce::sendNotification);
    }
    else if (selectedSource == 2 && stepPanel->stepDisplay != nullptr)
    {
        // Each bar draws its own value from 0 up to but not including 1; reset sets them all to 0.
        for (auto& bar : stepPanel->stepDisplay->stepSliders)
            bar.setValue (random ? rng.nextFloat() : 0.0f, juce::sendNotification);
    }
    else if (selectedSource == 3 && gridPanel->gridDisplay != nullptr)
    {
        // Each cell is switched on or off by its own draw; reset switches them all off.
        for (auto& cell : gridPanel->gridDisplay->cells)
            cell.setToggleState (random && rng.nextBool(), juce::sendNotification);
    }
}
