#include "shell/QvParamBase.h"
#include "shell/QvUserFolders.h"

QvAB_CompareHandler::QvAB_CompareHandler()
{
    snapshotIndex = 0;
}

QvParamBase::QvParamBase()
    : randomizerGroups()
{
    paramLoadBusy = false;
    outLock = false;
    duckLock = false;
}

QvParamBase::~QvParamBase()
{
    stopTimer (0);
    stopTimer (1);
    stopTimer (2);
}

float QvParamBase::takenPlainValue (const juce::RangedAudioParameter& parameter, float plainValue)
{
    // The parameter tree's way from a tree value to the parameter and back.
    const auto stored = parameter.convertFrom0to1 (parameter.convertTo0to1 (plainValue));
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (stored));
}

void QvParamBase::setParameterByIndex (int index, float normalisedValue)
{
    if (valueTreeState == nullptr || ! juce::isPositiveAndBelow (index, paramIdList.size()))
        return;

    auto* parameter = valueTreeState->getParameter (paramIdList[index]);
    auto parameterTree = valueTreeState->state.getChildWithProperty ("id", paramIdList[index]);

    if (parameter == nullptr || ! parameterTree.isValid())
        return;

    // The tree holds the value the parameter takes (a stepped one snaps), not
    // the value asked for. A draw that snaps to the step the parameter is on
    // changes nothing, and if the tree kept the unsnapped value, an Undo that
    // puts it back would leave the tree and the parameter apart: the next
    // flush would record that as an edit and empty the redo list.
    parameterTree.setProperty ("value", (double) takenPlainValue (*parameter, normalisedValue * parameterTable->ranges[index].end),
                               undoManager.get());
}

void QvParamBase::flushParameterTree()
{
    // Copying the state is the tree's one public way to flush.
    if (valueTreeState != nullptr)
        valueTreeState->copyState();
}

void QvParamBase::asOneUndoStep (const std::function<void()>& writes, StepStart start)
{
    // The tree records a parameter's change as an undo action only when it
    // flushes, which may be half a second later; whatever it holds back
    // belongs to the step that was open when the change was made.
    if (start == StepStart::afterTheLastStep)
        flushParameterTree();
    if (undoManager != nullptr && start != StepStart::inTheOpenStep)
        undoManager->beginNewTransaction();

    writes();

    flushParameterTree();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

namespace
{
class CurrentPresetAction : public juce::UndoableAction
{
public:
    CurrentPresetAction (PluginSettingState& settingsToSet, juce::String name, juce::String file)
        : settings (settingsToSet),
          before { settingsToSet.presetName.toString(), settingsToSet.lastPresetFolder },
          after { std::move (name), std::move (file) } {}

    bool perform() override { take (after); return true; }
    bool undo() override    { take (before); return true; }
    int getSizeInUnits() override { return 1; }

private:
    struct Preset
    {
        juce::String name, file;
    };

    void take (const Preset& preset)
    {
        settings.presetName = preset.name;
        settings.lastPresetFolder = preset.file;
    }

    PluginSettingState& settings;
    const Preset before, after;
};
} // namespace

void PluginSettingState::setCurrentPreset (const juce::String& name, const juce::String& file, juce::UndoManager* undo)
{
    if (undo == nullptr)
    {
        presetName = name;
        lastPresetFolder = file;
    }
    else if (name != presetName.toString() || file != lastPresetFolder)
    {
        undo->perform (new CurrentPresetAction (*this, name, file));
    }
}

PluginSettingState::PluginSettingState()
    : settingsFile (QvUserFolders::getSettingsFile()),
      defaultPresetFolder (QvUserFolders::getDefaultPresetFolder())
{
    presetName = "Preset";
    presetLocation = juce::String();
}
