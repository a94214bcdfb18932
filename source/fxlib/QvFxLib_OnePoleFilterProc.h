#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// "HPLP": a first-order high-pass ("Lo Cut") and low-pass ("Hi Cut") per
// channel, then a gain and a volume, over the whole signal. It keeps its
// settings when the slot moves to another effect and back; its filters start
// from silence again.
class QvFxLib_OnePoleFilterProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_OnePoleFilterProc();

    void initialise() override;

    float getLowCut (int channel) const noexcept { return highPass[channel].cutoff; }
    float getHighCut (int channel) const noexcept { return lowPass[channel].cutoff; }

protected:
    void applyParameter (int index, float value) override;
    void sampleRateChanged() override;
    void resetEffect() override;
    void processPart (float* l, float* r, int n, bool) override;

private:
    void setUpForRate();

    QvLinearRamp lowCutRamp, highCutRamp;

    QvFxLib_GainRamp gainRamp, volumeRamp;
    QvFxLib_OnePole highPass[2], lowPass[2];
};
