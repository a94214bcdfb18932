/*
 * Runs a chorus: the input is low-passed, joined by filtered feedback and written to a delay line,
 * which is read back at a delay that swings with a modulation phase. The swept-line base supplies
 * the loop's opening and closing; the input low pass and the shape of the sweep are added here.
 * The mod and feedback knobs only set ramp targets, and the mod value is taken up when a
 * processing call begins.
 */
#include "fxlib/QvFxLib_ChorusProc.h"

QvFxLib_ChorusCore::QvFxLib_ChorusCore (float rate)
    : QvFxLib_SweptLineCore (rate, coreShape)
{
    // Set before setSampleRate, so that the cutoff is in place when the filter is readied for the
    // rate.
    inputLowPass.cutoff = 8000.0f;
    inputLowPass.setSampleRate (sampleRate);
    // Current, target and applied value start out equal, so there is no glide until a knob moves
    // the target: 0.5 of 15 ms sweeps from 7 to 14.5 ms.
    modRamp.setCurrentAndTargetValue (0.5f);
    modRamp.applied = 0.5f;
}

void QvFxLib_ChorusCore::setSampleRate (float rate)
{
    QvFxLib_SweptLineCore::setSampleRate (rate);
    inputLowPass.setSampleRate (rate);
}

void QvFxLib_ChorusCore::clearMemory() noexcept
{
    clearLine();
    inputLowPass.state = 0.0f;
}

// Each of the three arrays must hold numChannels entries. Channels advance together sample by
// sample, but each keeps its own line, filters and feedback.
template <int numChannels>
void QvFxLib_ChorusCore::run (QvFxLib_ChorusCore* const* cores, float* const* ins, const float* const* phases,
                              int n) noexcept
{
    constexpr auto C = (size_t) numChannels;
    LoopState loop[C];
    float reach[C], base[C], lowPassState[C], lowPassCoefficient[C];
    QvFxLib_TickSteps::TickMove depth[C];
    bool moving = false;

    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        loop[ch] = core.beginLoop (ins[ch], n);
        core.depth = core.tickValue (core.modRamp);
        depth[ch] = core.tickMove (n, core.modRamp.applied, core.depth);
        // One moving channel is enough to send all of them down the per-sample path.
        moving = moving || depth[ch].moves();
        base[ch] = core.baseDelay;
        reach[ch] = core.sweep * depth[ch].from;   // delayAt's product, first factor
        lowPassState[ch] = core.inputLowPass.state;
        lowPassCoefficient[ch] = core.inputLowPass.coefficient;
    }

    // A moving "Mod" moves the read a little at every sample rather than by
    // samples at the tick.
    const auto loopWith = [&] (auto reachAt)
    {
        for (int i = 0; i < n; ++i)
        {
            for (size_t ch = 0; ch < C; ++ch)
            {
                auto& l = loop[ch];
                const float x = QvFxLib_OnePole::lowPassStep (ins[ch][i], lowPassState[ch], lowPassCoefficient[ch]);
                // Squaring makes the delay linger near its short end: at t = 0.5 only a quarter of
                // the reach is added, so a 7.5 ms reach gives 7 + 1.875 ms.
                const float t = QvFxMod::triangle (phases[ch][i]);
                l.y = l.reader.read (cores[ch]->line, base[ch] + reachAt (ch, i) * t * t, QvFxMod::denormalOffset);
                cores[ch]->line.write (x + l.feedbackHighPass.highPass (l.feedback * l.y));
                l.w[i] = l.y;
            }
        }
    };

    // The reach worked out once from depth.from holds for the whole call only while no depth
    // moves.
    if (moving)
        loopWith ([&] (size_t ch, int i) { return cores[ch]->sweep * depth[ch].at (i); });
    else
        loopWith ([&reach] (size_t ch, int) { return reach[ch]; });

    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        // Stored back before endLoop, which is handed this state, and so that the next call
        // continues the filter without a jump.
        core.inputLowPass.state = lowPassState[ch];
        if (core.endLoop (loop[ch], ins[ch], n, 1.3f, core.inputLowPass.state))
            core.clearMemory();
    }
}

void QvFxLib_ChorusCore::process (float* in, const float* p, int n) noexcept
{
    QvFxMod::runAlone (*this, in, p, n);
}

// Changes from one modulation phase to another: the line is read at both delays and faded into one
// value, which alone feeds back, so the line is still written once per sample.
void QvFxLib_ChorusCore::processLeaving (float* in, const float* p, const float* leavingPhases, int n,
                                         const QvSwitchFade& fade) noexcept
{
    LoopState l = beginLoop (in, n);
    depth = tickValue (modRamp);
    const TickMove move = tickMove (n, modRamp.applied, depth);
    const auto delayWith = [this, &move] (float t, int i) { return baseDelay + sweep * move.at (i) * t * t; };
    float lowPassState = inputLowPass.state;

    for (int i = 0; i < n; ++i)
    {
        const float x = QvFxLib_OnePole::lowPassStep (in[i], lowPassState, inputLowPass.coefficient);
        l.y = readFading (l, delayWith (QvFxMod::triangle (p[i]), i), delayWith (QvFxMod::triangle (leavingPhases[i]), i),
                          fade, i);
        line.write (x + l.feedbackHighPass.highPass (l.feedback * l.y));
        l.w[i] = l.y;
    }

    inputLowPass.state = lowPassState;
    if (endLoop (l, in, n, 1.3f, inputLowPass.state))
        clearMemory();
}

void QvFxLib_ChorusCore::processPair (QvFxLib_ChorusCore& left, QvFxLib_ChorusCore& right, float* inLeft, float* inRight,
                                 const float* phasesLeft, const float* phasesRight, int n) noexcept
{
    QvFxMod::runSideBySide (left, right, inLeft, inRight, phasesLeft, phasesRight, n);
}

void QvFxLib_ChorusProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        // The sweep's share of 15 ms, on the knee curve of the other
        // modulation effects' "Mod": 0 holds the delay at 7 ms, about 0.785
        // gives the classic 7 to 14.5 ms, 1 sweeps to 22 ms.
        case 1: forBothCores ([m = levelSkew (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2: forBothCores ([fb = QvFxLib_ChorusCore::feedbackFor (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); }); break;
        // Other controls get the raw value, not the one passed through knob.
        default: applySharedControl (index, value); break;
    }
}
