#include "shell/GuardedXml.h"
#include "shell/QvParamBase.h"

namespace
{
const juce::Identifier snapA ("snap_a"), snapB ("snap_b");
} // namespace

float QvParamBase::liveValue (int index) const
{
    auto* parameter = valueTreeState->getParameter (paramIdList[index]);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void QvParamBase::switchSnapshot (int toB)
{
    paramLoadBusy = true;
    snapshotIndex = toB;

    // Writes to a missing child are dropped; reads from one give 0.
    auto left = snapshotTree.getChildWithName (toB != 0 ? snapA : snapB);
    const auto entered = snapshotTree.getChildWithName (toB != 0 ? snapB : snapA);

    // Every value is stored before the first one is loaded.
    for (int i = 0; i < ParameterTable::numParameters && left.isValid(); ++i)
        left.setProperty (paramIdList[i], (double) liveValue (i), nullptr);

    flushParameterTree();
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        setParameterByIndex (i, QvGuardedXml::readNumber (entered.getProperty (paramIdList[i])));

    paramLoadBusy = false;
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
        other.setProperty (paramIdList[i], (double) QvGuardedXml::readNumber (active.getProperty (paramIdList[i])), nullptr);
}

void QvParamBase::resetSnapshots()
{
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const double normalisedDefault = (double) (parameterTable->defaults[i] / rangeMaxByIndex[i]);
        for (const auto& name : { snapA, snapB })
            if (auto child = snapshotTree.getChildWithName (name); child.isValid())
                child.setProperty (paramIdList[i], normalisedDefault, nullptr);
    }
}
