#include "engine/QvFxProcessorBase.h"

void QvFxProcessorBase::process (juce::AudioBuffer<float>&, juce::MidiBuffer&, int) {}

void QvFxProcessorBase::processWithMod (juce::AudioBuffer<float>&, juce::MidiBuffer&,
                                        const juce::AudioBuffer<float>&, const bool*, const bool*, int) {}

void QvFxProcessorBase::processWithModRestart (juce::AudioBuffer<float>&, juce::MidiBuffer&,
                                               const juce::AudioBuffer<float>&, const bool*, const bool*,
                                               int, bool) {}

void QvFxProcessorBase::parameterChanged (const juce::String&, float) {}

float QvFxProcessorBase::currentRateOr44100() const
{
    const double rate = getSampleRate();
    return rate > 0.0 ? (float) rate : 44100.0f;
}

double QvFxProcessorBase::readHostBpm (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return 0.0;

    if (const auto position = playHead->getPosition())
        if (const auto hostBpm = position->getBpm(); hostBpm && isUsableHostBpm (*hostBpm))
            return *hostBpm;

    return 0.0;
}
