/*
 * Supplies the default that ignores parameter changes, and a tempo lookup that answers 0 for every
 * missing or unusable reading.
 */
#include "engine/QvFxProcessorBase.h"

void QvFxProcessorBase::parameterChanged (const juce::String&, float) {}

double QvFxProcessorBase::readHostBpm (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return 0.0;

    if (const auto position = playHead->getPosition())
        if (const auto hostBpm = position->getBpm(); hostBpm && isUsableHostBpm (*hostBpm))
            return *hostBpm;

    return 0.0;
}
