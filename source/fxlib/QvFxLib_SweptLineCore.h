#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// What one channel of the chorus and of the flanger share: a line read at a
// swept delay through an all-pass interpolator and written with the input
// plus the read fed back through a high-pass, the wet/dry output stage, and
// the guard that forgets the memory after a non-finite sample. Each core
// adds how it sweeps and what it feeds the line.
class QvFxLib_SweptLineCore : public QvFxLib_TickSteps
{
public:
    // The fixed sizes of a core, in seconds and Hz, and its "Mod" glide.
    struct Shape
    {
        float lineSeconds;     // the longest delay the line holds
        float baseSeconds;     // the delay the sweep starts from
        float sweepSeconds;    // how far the sweep reaches at full "Mod"
        float feedbackCutoff;  // high-pass of the feedback path
        QvControlClock::RampLength modGlide;   // how long a change of "Mod" glides
    };

    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }

    float gain = 1.0f, wet = 0.707f, appliedGain = 0.707f;
    QvLinearRamp feedbackRamp;
    QvFxLib_GainRamp modRamp, dryRamp;   // "Mod" moves the read across each tick

protected:
    QvFxLib_SweptLineCore (float rate, const Shape& coreShape)
        : shape (coreShape), sampleRate (rate > 0.0f ? rate : 44100.0f)
    {
        feedbackHighPass.cutoff = shape.feedbackCutoff;
        feedbackHighPass.setSampleRate (sampleRate);
        resetRamps();
        dryRamp.setTargetValue (0.707f);
        updateLengths();
        line.allocate ((int) std::floor (shape.lineSeconds * sampleRate));
        allocate (QvFxLib_FxProcBase::defaultBlockSize);
    }

    void setSampleRate (float rate)
    {
        sampleRate = rate;
        feedbackHighPass.setSampleRate (rate);
        resetRamps();
        line.allocate ((int) std::floor (shape.lineSeconds * rate));
        reader.reset();
        updateLengths();
    }

    void clearLine() noexcept
    {
        line.clear();
        reader.reset();
        feedbackHighPass.state = 0.0f;
    }

    // An emptied line and the default output, feedback and "Mod".
    void resetCore (float defaultFeedback) noexcept
    {
        clearLine();
        gain = 1.0f;
        wet = 0.75f;
        appliedGain = 0.707f;
        modRamp.setTargetValue (0.182744f);
        feedbackRamp.setTargetValue (defaultFeedback);
        dryRamp.setTargetValue (0.75f);
    }

    // Makes up the wet block w and mixes it into the input. True when a
    // non-finite sample may sit in the line or the filters (lastRead: the
    // block's last read plus any filter state of the core's own): the core
    // must forget them, so they cost this block only.
    bool finishBlock (float* in, float* w, int n, float makeUp, bool inputFinite, float lastRead) noexcept
    {
        QvFxMod::scale (w, n, makeUp);
        QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);
        return ! inputFinite || ! std::isfinite (lastRead + feedbackHighPass.state);
    }

    // What a core's loop keeps in locals, out of reach of the line and
    // output writes, so none of it goes back to memory every sample.
    struct LoopState
    {
        QvAllpassReader reader;
        QvFxLib_OnePole feedbackHighPass;
        float* w;           // the wet block
        float feedback;     // this block's feedback gain
        float y;            // the last read
        bool inputFinite;
    };

    LoopState beginLoop (const float* in, int n) noexcept
    {
        return { reader, feedbackHighPass, work.data(), tickValue (feedbackRamp), 0.0f, QvFxMod::allFinite (in, n) };
    }

    // The fade of a switch of the sweep (processLeaving): the read at the
    // sweep left goes on on a reader of its own, carrying on where the
    // line's reader stood when the fade began; the line's reader starts at
    // the sweep taken as if it had read there all along. What sounds and
    // what feeds back crossfade from the first read to the second.
    float readFading (LoopState& l, float delay, float leavingDelay, const QvSwitchFade& fade, int i) noexcept
    {
        if (i == 0 && fade.done == 0)
        {
            leavingReader = l.reader;
            l.reader.startAt (line, delay);
        }
        const float taken = l.reader.read (line, delay, QvFxMod::denormalOffset);
        const float left = leavingReader.read (line, leavingDelay, QvFxMod::denormalOffset);
        return taken + fade.leftGain (i) * (left - taken);
    }

    // Takes the loop's state back and finishes the block as finishBlock
    // does, the block's last read plus `otherState` standing for lastRead.
    bool endLoop (const LoopState& loop, float* in, int n, float makeUp, float otherState) noexcept
    {
        reader = loop.reader;
        feedbackHighPass = loop.feedbackHighPass;
        return finishBlock (in, loop.w, n, makeUp, loop.inputFinite, loop.y + otherState);
    }

    const Shape shape;
    float sampleRate = 44100.0f;
    float baseDelay = 0.0f, sweep = 0.0f;
    QvFxLib_OnePole feedbackHighPass;
    QvDelayRing line;
    QvAllpassReader reader, leavingReader;
    std::vector<float> work;

private:
    void resetRamps() noexcept
    {
        dryRamp.reset (sampleRate, QvControlClock::gainGlide);
        feedbackRamp.reset (sampleRate, QvControlClock::gainGlide);
        modRamp.reset (sampleRate, shape.modGlide);
    }

    void updateLengths() noexcept
    {
        baseDelay = shape.baseSeconds * sampleRate;
        sweep = shape.sweepSeconds * sampleRate;
    }
};
