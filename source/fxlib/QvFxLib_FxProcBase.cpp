#include "fxlib/QvFxLib_FxProcBase.h"

void QvFxLib_FxProcBase::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (newSampleRate > 0.0 && (float) newSampleRate != sampleRate)
    {
        sampleRate = (float) newSampleRate;
        sampleRateChanged();
    }

    const int capacity = juce::jmax ((int) defaultBlockSize, newBlockSize);
    if (capacity != blockCapacity)
    {
        allocateWorkBuffers (capacity);
        blockCapacity = capacity;
    }
}

void QvFxLib_FxProcBase::reset()
{
    // Settings made before the switch away belong to this effect's old run.
    takePendingParameters();
    resetEffect();
}

void QvFxLib_FxProcBase::takePendingParameters() noexcept
{
    // Knob and switch values come from outside: a NaN or a value off the
    // 0..1 scale must not become a gain, a time or an index.
    mailbox.take ([this] (int index, float value)
    {
        applyParameter (index, value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f);
    });
}

void QvFxLib_FxProcBase::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int numSamples,
                                  bool transportRestart)
{
    juce::ScopedNoDenormals noDenormals;

    // Settings and tempo belong to the tick: its first part takes them.
    const bool startsTick = ! tickPart.continuesTick();
    if (startsTick)
        takePendingParameters();

    if (followsHostTempo && startsTick)
    {
        const double hostBpm = readHostBpm (getPlayHead());
        if (hostBpm > 0.0 && std::isfinite (hostBpm) && (float) hostBpm != bpm)
        {
            bpm = (float) hostBpm;
            tempoChanged();
        }
    }

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // Work buffers were sized when prepared; a longer call runs in parts
    // rather than allocating here.
    for (int offset = 0; offset < numSamples; offset += blockCapacity)
    {
        const int length = juce::jmin (blockCapacity, numSamples - offset);
        partInTick = tickPart.partAt (offset, numSamples);
        settlesAtOnce = settlePending && ! continuesTick();
        processPart (left + offset, right + offset, length, transportRestart && offset == 0);
    }
    settlePending = false;
    settlesAtOnce = false;
    partInTick = {};
}

void QvFxLib_FxProcBase::enter() noexcept
{
    takePendingParameters();
    settlePending = true;
}
