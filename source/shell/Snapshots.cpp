#include "shell/QvParamBase.h"

namespace
{
const juce::Identifier snapA ("snap_a"), snapB ("snap_b");

// The shown snapshot as one action of a switch's undo step, so that an Undo
// puts the index back together with the values and the stored snapshot.
class SnapshotIndexAction : public juce::UndoableAction
{
public:
    SnapshotIndexAction (juce::Value indexToSet, int from, int to)
        : index (std::move (indexToSet)), fromIndex (from), toIndex (to) {}

    bool perform() override { index = toIndex; return true; }
    bool undo() override    { index = fromIndex; return true; }
    int getSizeInUnits() override { return 1; }

private:
    juce::Value index;
    const int fromIndex, toIndex;
};

// A loaded state's snapshot tree in place of the one before.
class SnapshotTreeAction : public juce::UndoableAction
{
public:
    SnapshotTreeAction (juce::ValueTree& treeToSet, juce::ValueTree replacement)
        : tree (treeToSet), before (treeToSet), after (std::move (replacement)) {}

    bool perform() override { tree = after; return true; }
    bool undo() override    { tree = before; return true; }
    int getSizeInUnits() override { return 1; }

private:
    juce::ValueTree& tree;
    const juce::ValueTree before, after;
};

// What a snapshot holds for a parameter that was never changed.
double normalisedDefault (const QvParamBase& model, int index)
{
    return (double) (model.parameterTable->defaults[index] / model.parameterTable->ranges[index].end);
}
} // namespace

float QvParamBase::liveValue (int index) const
{
    auto* parameter = valueTreeState->getParameter (paramIdList[index]);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void QvParamBase::switchSnapshot (int toB)
{
    paramLoadBusy = true;
    // The snapshot left; the shared index may already show the new one (the
    // compare button toggles it before it reports the click).
    const int fromIndex = toB != 0 ? 0 : 1;

    // A switch is one undo step of its own: the stored snapshot, the live
    // values and the index go back together, so an Undo never leaves one
    // snapshot's values shown under the other's name.
    // The tree first takes in automation it has not seen, as a step of its
    // own: undone with the switch, it would take the live values with it.
    asOneUserStep ([&]
    {
        auto* undo = undoManager.get();

        // Writes to a missing child are dropped; reads from one, like reads of
        // a parameter the snapshot was stored without, give the row's value
        // when absent.
        auto left = snapshotTree.getChildWithName (toB != 0 ? snapA : snapB);
        const auto entered = snapshotTree.getChildWithName (toB != 0 ? snapB : snapA);

        // Every value is stored before the first one is loaded.
        for (int i = 0; i < ParameterTable::numParameters && left.isValid(); ++i)
            left.setProperty (paramIdList[i], (double) liveValue (i), undo);

        for (int i = 0; i < ParameterTable::numParameters; ++i)
            setParameterByIndex (i, parameterTable->storedValue (i, entered));

        if (undo != nullptr)
            undo->perform (new SnapshotIndexAction (snapshotIndex, fromIndex, toB));
        else
            snapshotIndex = toB;
    });

    paramLoadBusy = false;
}

void QvParamBase::takeLoadedSnapshots (const juce::ValueTree& loadedSnapshots, int loadedIndex)
{
    auto* undo = undoManager.get();
    if (undo == nullptr)
    {
        if (loadedSnapshots.isValid())
            snapshotTree = loadedSnapshots;
        snapshotIndex = loadedIndex;
        return;
    }

    if (loadedSnapshots.isValid())
        undo->perform (new SnapshotTreeAction (snapshotTree, loadedSnapshots));
    undo->perform (new SnapshotIndexAction (snapshotIndex, static_cast<int> (snapshotIndex.getValue()), loadedIndex));
}

void QvParamBase::copySnapshotToOther()
{
    const bool bActive = static_cast<int> (snapshotIndex.getValue()) != 0;
    auto active = snapshotTree.getChildWithName (bActive ? snapB : snapA);
    auto other = snapshotTree.getChildWithName (bActive ? snapA : snapB);

    if (! active.isValid() || ! other.isValid())
        return;

    for (int i = 0; i < ParameterTable::numParameters; ++i)
        active.setProperty (paramIdList[i], (double) liveValue (i), nullptr);

    for (int i = 0; i < ParameterTable::numParameters; ++i)
        other.setProperty (paramIdList[i], (double) parameterTable->storedValue (i, active), nullptr);
}

void QvParamBase::resetSnapshots()
{
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        for (const auto& name : { snapA, snapB })
            if (auto child = snapshotTree.getChildWithName (name); child.isValid())
                child.setProperty (paramIdList[i], normalisedDefault (*this, i), nullptr);
    }
}

juce::ValueTree QvParamBase::defaultSnapshotTree() const
{
    juce::ValueTree tree ("snapshot");
    for (const auto& name : { snapA, snapB })
    {
        juce::ValueTree child (name);
        for (int i = 0; i < ParameterTable::numParameters; ++i)
            child.setProperty (paramIdList[i], normalisedDefault (*this, i), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void QvParamBase::writeInitialValues()
{
    // The snapshots are replaced as a load replaces them, so the Undo of
    // an Initialize made with B shown shows B again, not A with B's values.
    takeLoadedSnapshots (defaultSnapshotTree(), 0);

    for (int i = 0; i < ParameterTable::numParameters; ++i)
        if (auto* parameter = valueTreeState->getParameter (paramIdList[i]))
            setParameterByIndex (i, parameter->getDefaultValue());
}
