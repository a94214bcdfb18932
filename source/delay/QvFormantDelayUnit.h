#pragma once

#include "delay/QvFormantFilterUnit.h"
#include "delay/QvSimpleDelayUnit.h"
#include "engine/QvSwitchFade.h"

// Delay engine "FORMANT": the SIMPLE line with a vowel filter per side,
// before the line (the echoes repeat the filtered input) or after it (the
// echoes are filtered on the way out). The filters stay outside the feedback
// loop, so no repeat passes them twice. A move of the filters to the other
// side of the line fades over 5 ms: a copy of the filters keeps filtering on
// the side left while its share falls and the filters' share on the side
// taken rises.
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

private:
    void filterAcrossMove (bool beforeLine, float* left, float* right, const float* mod1, const float* mod2,
                           bool mod1On, bool mod2On, int numSamples, int fading) noexcept;

    // The placement the filters run at; while a move fades, the copies filter
    // at the side left. Until the first block after a reset the placement is
    // taken as it stands.
    bool runningPre = true, placementTaken = false;
    QvSwitchFade placementMove;
    QvFormantFilterUnit leftFormantLeaving, rightFormantLeaving;
    juce::AudioBuffer<float> moveScratch;
};
