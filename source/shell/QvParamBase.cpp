#include "shell/QvParamBase.h"
#include "shell/QvUserFolders.h"

QvAB_CompareHandler::QvAB_CompareHandler()
{
    snapshotIndex = 0;

    const auto rows = ParameterTable::standardRows();
    for (int i = 0; i < (int) rows.size(); ++i)
        rangeMaxByIndex.set (i, rows[(size_t) i].max);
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
