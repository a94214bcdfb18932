#pragma once

#include "delay/QvLofiStage.h"
#include "delay/QvSimpleDelayUnit.h"

// Delay engine "LOFI": the SIMPLE line without a time offset, with the lo-fi
// stage on its input ("Pre": every repeat carries the same degradation) or on
// its output ("Post": the line recirculates the clean signal). Either way the
// stage stays outside the feedback loop, so repeats never degrade further.
class QvLofiDelayUnit : public QvSimpleDelayUnit
{
public:
    QvLofiDelayUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setMaxBlockSize (int numSamples) override;

    enum LofiParameterIndex
    {
        bitIndex = 13, bitMod1Index, bitMod2Index, resampleIndex, resampleMod1Index, resampleMod2Index, prePostIndex
    };

    const QvLofiStage& getLofiStage() const noexcept { return lofiStage; }

protected:
    void applyParameter (int index, float value) override;
    void resetFeedbackAndReadStates() noexcept override;

    QvLofiStage lofiStage;
    bool lofiBeforeDelay = true;
};
