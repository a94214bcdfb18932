#pragma once

#include "delay/QvFormantFilterUnit.h"
#include "delay/QvSimpleDelayUnit.h"

// Delay engine "FORMANT": the SIMPLE line with a vowel filter per side,
// before the line (the echoes repeat the filtered input) or after it (the
// echoes are filtered on the way out). The filters stay outside the feedback
// loop, so no repeat passes them twice.
class QvFormantDelayUnit : public QvSimpleDelayUnit
{
public:
    QvFormantDelayUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setMaxBlockSize (int numSamples) override;

    enum FormantParameterIndex
    {
        vowelLeftIndex = 13, vowelLeftMod1Index, vowelLeftMod2Index,
        vowelRightIndex, vowelRightMod1Index, vowelRightMod2Index, prePostIndex, vowelSmoothIndex
    };

    const QvFormantFilterUnit& getFormant (int side) const noexcept { return side == 0 ? leftFormant : rightFormant; }

protected:
    void applyParameter (int index, float value) override;
    void resetFeedbackAndReadStates() noexcept override;

    QvFormantFilterUnit leftFormant, rightFormant;
    bool formantPre = true;
};
