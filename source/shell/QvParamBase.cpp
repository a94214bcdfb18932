#include "shell/QvParamBase.h"
#include "shell/QvUserFolders.h"

QvAB_CompareHandler::QvAB_CompareHandler()
{
    snapshotIndex = 0;

    // Stepped rows; every other row ends at 1.
    const std::pair<int, float> maxima[] = {
        { 12, 5.0f },  { 13, 2.0f },  { 20, 2.0f },  { 27, 2.0f },  { 32, 2.0f },  { 46, 2.0f },
        { 60, 2.0f },  { 68, 4.0f },  { 71, 4.0f },  { 82, 7.0f },  { 115, 3.0f }, { 133, 28.0f },
        { 145, 28.0f }, { 157, 5.0f }, { 158, 5.0f }, { 161, 5.0f }, { 165, 5.0f }, { 175, 5.0f },
        { 194, 5.0f }, { 213, 5.0f }, { 234, 5.0f }, { 176, 19.0f }, { 195, 19.0f }, { 214, 19.0f },
        { 235, 19.0f }, { 177, 14.0f }, { 196, 14.0f }, { 215, 14.0f }, { 236, 14.0f }
    };

    for (int i = 0; i < ParameterTable::numParameters; ++i)
        rangeMaxByIndex.set (i, 1.0f);
    for (const auto& [index, max] : maxima)
        rangeMaxByIndex.set (index, max);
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

void QvParamBase::setParameterByIndex (int index, float normalisedValue)
{
    if (valueTreeState == nullptr || ! juce::isPositiveAndBelow (index, paramIdList.size()))
        return;

    const double plainValue = (double) (normalisedValue * rangeMaxByIndex[index]);
    auto parameterTree = valueTreeState->state.getChildWithProperty ("id", paramIdList[index]);

    if (! parameterTree.isValid())
        return;

    parameterTree.setProperty ("value", plainValue, undoManager.get());
}

void QvParamBase::flushParameterTree()
{
    // Copying the state is the tree's one public way to flush.
    if (valueTreeState != nullptr)
        valueTreeState->copyState();
}

void QvParamBase::asOneUndoStep (const std::function<void()>& writes)
{
    // The tree records a parameter's change as an undo action only when it
    // flushes, which may be half a second later; whatever it holds back
    // belongs to the step that was open when the change was made.
    flushParameterTree();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    writes();

    flushParameterTree();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

PluginSettingState::PluginSettingState()
    : settingsFile (QvUserFolders::getSettingsFile()),
      defaultPresetFolder (QvUserFolders::getDefaultPresetFolder())
{
    presetName = "Preset";
    presetLocation = juce::String();
}
