/*
 * Runs a short, LFO-swept delay line with saturated feedback, for one channel or two side by side.
 * Each sample is read from the line first, then the input plus the filtered feedback is written
 * back, and the read is kept as the wet signal. The loop state is taken out by beginLoop and
 * handed to endLoop after the last sample, so the two calls must stay paired around the loop.
 */
#include "fxlib/QvFxLib_FlangerProc.h"

QvFxLib_FlangerCore::QvFxLib_FlangerCore (float rate)
    : QvFxLib_SweptLineCore (rate, coreShape)
{
    feedbackRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    // The base class is constructed first, so its sampleRate is already set here; at 48 kHz the
    // range is 384 samples.
    manualRange = manualSeconds * sampleRate;
}

void QvFxLib_FlangerCore::setSampleRate (float rate)
{
    QvFxLib_SweptLineCore::setSampleRate (rate);
    manualRange = manualSeconds * rate;
}

template <int numChannels>
void QvFxLib_FlangerCore::run (QvFxLib_FlangerCore* const* cores, float* const* ins, const float* const* phases,
                               int n) noexcept
{
    constexpr auto C = (size_t) numChannels;
    LoopState loop[C];
    QvFxLib_TickSteps::TickMove m[C];
    bool moving = false;

    for (size_t ch = 0; ch < C; ++ch)
    {
        loop[ch] = cores[ch]->beginLoop (ins[ch], n);
        m[ch] = cores[ch]->tickMove (n, cores[ch]->modRamp);
        // One moving channel sends both through the per-sample path.
        moving = moving || m[ch].moves();
    }

    // A moving "Mod" moves the read a little at every sample: a step at the
    // tick would jump it by samples, and the interpolated read would ring.
    const auto loopWith = [&] (auto modAt)
    {
        for (int i = 0; i < n; ++i)
        {
            for (size_t ch = 0; ch < C; ++ch)
            {
                auto& core = *cores[ch];
                auto& l = loop[ch];
                l.y = l.reader.read (core.line, core.delayAt (QvFxMod::triangle (phases[ch][i]), modAt (ch, i)),
                                     QvFxMod::denormalOffset);
                // The saturator and high-pass act on the returning signal alone; the fresh input
                // joins after them.
                core.line.write (ins[ch][i] + l.feedbackHighPass.highPass (QvFxMod::sat (l.feedback * l.y)));
                l.w[i] = l.y;
            }
        }
    };

    // The choice is made once, outside the loop, so a resting "Mod" costs no per-sample ramp
    // value.
    if (moving)
        loopWith ([&m] (size_t ch, int i) { return m[ch].at (i); });
    else
        loopWith ([&m] (size_t ch, int) { return m[ch].from; });

    for (size_t ch = 0; ch < C; ++ch)
        if (cores[ch]->endLoop (loop[ch], ins[ch], n, 1.2f, 0.0f))
            cores[ch]->clearLine();
}

void QvFxLib_FlangerCore::process (float* in, const float* p, int n) noexcept
{
    QvFxMod::runAlone (*this, in, p, n);
}

void QvFxLib_FlangerCore::processLeaving (float* in, const float* p, const float* leavingPhases, int n,
                                          const QvSwitchFade& fade) noexcept
{
    LoopState l = beginLoop (in, n);
    const TickMove m = tickMove (n, modRamp);

    for (int i = 0; i < n; ++i)
    {
        // Both phases read the same line and the blend of the two is what gets fed back, so the
        // line holds one signal throughout the fade. The fade is const here: its position is for
        // the caller to advance.
        l.y = readFading (l, delayAt (QvFxMod::triangle (p[i]), m.at (i)),
                          delayAt (QvFxMod::triangle (leavingPhases[i]), m.at (i)), fade, i);
        line.write (in[i] + l.feedbackHighPass.highPass (QvFxMod::sat (l.feedback * l.y)));
        l.w[i] = l.y;
    }

    if (endLoop (l, in, n, 1.2f, 0.0f))
        clearLine();
}

void QvFxLib_FlangerCore::processPair (QvFxLib_FlangerCore& left, QvFxLib_FlangerCore& right, float* inLeft, float* inRight,
                                 const float* phasesLeft, const float* phasesRight, int n) noexcept
{
    QvFxMod::runSideBySide (left, right, inLeft, inRight, phasesLeft, phasesRight, n);
}

void QvFxLib_FlangerProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 1: forBothCores ([m = levelSkew (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2:
            forBothCores ([fb = QvFxLib_FlangerCore::feedbackFor (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); });
            break;
        // The shared controls get the raw value, not the knob value v computed above.
        default: applySharedControl (index, value); break;
    }
}
