#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the overdrive: partial rectification, a drive factor and a
// sine-shaped waveshaper normalised so a full-scale input keeps full scale
// at low drive, then a one-pole low-pass, the dry mix and the volume.
class QvFxLib_OverDriveCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_OverDriveCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* x, int n, bool sounding) noexcept;

    static float sinApprox (float a) noexcept { return 1.2732395f * a - 0.40528473f * a * std::abs (a); }

    // The phase a full-scale input reaches at drive factor g, which the
    // output is normalised by (a quarter cycle at most).
    static float driveLimit (float g) noexcept { return g < 0.01f ? 0.01f : std::min (g, 1.5707964f); }

    // std::remainder (w, 6.2831855f), exactly, without the library call for
    // any phase a drive can reach. The quotient's nearest whole number n comes
    // from a double product and may be one off; w - n x period is exact in
    // double (n x period needs at most 24 + 18 bits, the difference is the
    // remainder for that n, a multiple of w's or the period's last bit), and
    // the one correction and the tie's even n follow the IEEE remainder.
    static float phaseRemainder (float w) noexcept
    {
        constexpr double period = (double) 6.2831855f;
        if (! (std::abs (w) < 1.0e6f))
            return std::remainder (w, 6.2831855f);

        constexpr double roundingShift = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to a whole number
        double n = ((double) w * (1.0 / period) + roundingShift) - roundingShift;
        double r = (double) w - n * period;
        if (r > 0.5 * period)
        {
            r -= period;
            n += 1.0;
        }
        else if (r < -0.5 * period)
        {
            r += period;
            n -= 1.0;
        }
        if (std::abs (r) == 0.5 * period && ((long long) n & 1) != 0)
            r = -r;
        if (r == 0.0)
            r = std::copysign (0.0, (double) w);   // a zero remainder keeps w's sign
        return (float) r;
    }

    // The shaper of a driven sample: its phase brought into [-pi, pi] in one
    // step (a finite phase of any size; anything else gives 0), then sinApprox.
    static float shape (float w) noexcept
    {
        if (! std::isfinite (w))
            return 0.0f;
        return sinApprox (phaseRemainder (w));
    }

    float getFilterCutoff() const noexcept { return lowPass.cutoff; }

    // Whether the filters still hold more than a silence of this level.
    bool isRinging (float silence) const noexcept
    {
        return std::abs (lowPass.state) > silence || std::abs (dcBlocker.state) > silence;
    }

    // The wet path's DC blocker; checks of the static curve turn it off.
    bool dcBlockerOn = true;

    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvLinearRamp cutoffRamp;
    QvFxLib_GainRamp rectRamp, driveRamp, dryRamp, volumeRamp;   // rectification and drive move across each tick

private:
    QvFxLib_TickMove stepCutoff (int n) noexcept;

    QvFxLib_OnePole lowPass, dcBlocker;
    std::vector<float> work;
};

// "OverDrive": a sine-shaped overdrive with rectification; silent blocks pass untouched.
class QvFxLib_OverDriveProc : public QvFxLib_CoreEffect<QvFxLib_OverDriveCore, 2>
{
protected:
    void applyParameter (int index, float value) override;
    void processPart (float* l, float* r, int n, bool) override;
};
