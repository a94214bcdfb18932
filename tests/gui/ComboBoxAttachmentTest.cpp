#include "gui/QvEcho3_ComboBoxAttachment.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

namespace QvComboBoxAttachmentTest
{
// A modulation type runs 0 to 5 while its box lists four items (ids 1 to 4):
// the box must show the item of the plain value, and none for the others.
TEST (ComboBoxAttachment, ItemIdIsPlainValuePlusOne)
{
    Qvecho3AudioProcessor processor;
    auto& state = *processor.valueTreeState;
    auto* parameter = state.getParameter ("mod_typemenu1");
    ASSERT_NE (parameter, nullptr);

    juce::ComboBox box;
    for (int id = 1; id <= 4; ++id)
        box.addItem ("type " + juce::String (id - 1), id);

    QvEcho3_ComboBoxAttachment attachment (state, "mod_typemenu1", box);

    for (int plain = 0; plain <= 5; ++plain)
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) plain));
        const int expectedId = plain < 4 ? plain + 1 : 0;
        EXPECT_EQ (box.getSelectedId(), expectedId) << "plain value " << plain;
    }

    // Choosing an item writes its plain value.
    for (int id = 1; id <= 4; ++id)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValue()), (float) (id - 1)) << "item " << id;
    }
}
} // namespace QvComboBoxAttachmentTest
