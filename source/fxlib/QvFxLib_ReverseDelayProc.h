#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <cstdint>

// A buffer of samples whose clear costs nothing: each sample carries the
// clear count it was written in, and one written before the last clear
// reads as 0, exactly as if the buffer had been wiped.
class QvFxLib_StampedBuffer
{
public:
    void allocate (int size)
    {
        data.assign ((size_t) size, 0.0f);
        stamps.assign ((size_t) size, 0u);
        epoch = 1;
    }

    void clear() noexcept
    {
        // After four billion clears the count comes round: wipe for real once.
        if (++epoch == 0)
        {
            std::fill (stamps.begin(), stamps.end(), 0u);
            std::fill (data.begin(), data.end(), 0.0f);
            epoch = 1;
        }
    }

    void clearOrWipe (bool realWipe) noexcept
    {
        if (realWipe)
            std::fill (data.begin(), data.end(), 0.0f);
        else
            clear();
    }

    float get (int i) const noexcept { return stamps[(size_t) i] == epoch ? data[(size_t) i] : 0.0f; }

    // The sample at a fractional index at or above 0, linearly between its
    // two neighbours; a whole index reads its sample alone.
    float interpolated (float at) const noexcept
    {
        const int i = (int) at;
        const float fraction = at - (float) i;
        const float a = get (i);
        return fraction == 0.0f ? a : a + fraction * (get (i + 1) - a);
    }

    void set (int i, float x) noexcept
    {
        data[(size_t) i] = x;
        stamps[(size_t) i] = epoch;
    }

    int size() const noexcept { return (int) data.size(); }

private:
    std::vector<float> data;
    std::vector<std::uint32_t> stamps;
    std::uint32_t epoch = 1;
};

// One channel of "RvrsDelay": the input is recorded in chunks as long as the
// delay time, each chunk is played backwards through a window into a
// feedback delay line, and the delayed, reversed signal is added to the input.
class QvFxLib_ReverseDelayCore : public QvFxLib_TickSteps,
                                 public QvFxLib_DelayTimeSettings<QvFxLib_ReverseDelayCore>
{
public:
    QvFxLib_ReverseDelayCore();

    // Not for the audio thread.
    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setLeft (bool left) noexcept         { isLeft = left; }
    void setFeedback (float fb) noexcept      { feedbackRamp.setTargetValue (fb); }
    void setDamping (bool on, float hz) noexcept;
    void setTimeRatio (float r) noexcept;
    void setLevel (float v) noexcept          { levelRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;

    // Forgets all the core heard: the line, the chunk (the next sound starts
    // a fresh one) and the output filters, whose states would otherwise play
    // a tail of it.
    void clearMemory (bool realWipe) noexcept;

    void process (float* x, int numSamples) noexcept;

    // The delay time the glide has reached, in seconds.
    float getGlidingTime() const noexcept { return (float) timeSmoother.state; }

private:
    // The chunk length the reversed read and its window follow: the whole
    // frames of the delay time, smoothed twice so that a gliding time moves
    // the read steadily instead of jumping a frame at each new length. A
    // length that stands is read exactly.
    struct ChunkLengthGlide
    {
        double first = -1.0, second = -1.0;   // below 0: start at the next length
        double coefficient = 0.0;

        void setSampleRate (float rate) noexcept;
        void restart() noexcept { first = second = -1.0; }

        float follow (int length) noexcept
        {
            const double target = (double) length;
            if (second != target || first != target)
                glide (target);
            return (float) second;
        }

        void glide (double target) noexcept;
    };

    friend class QvFxLib_DelayTimeSettings<QvFxLib_ReverseDelayCore>;
    void updateTime() noexcept;
    void allocateLine();

    float sampleRate = 44100.0f;
    bool isLeft = true;
    float lastGain = 0.5f;
    float appliedFeedback = 0.0f;   // the loop's gain where the last tick left it
    bool dampingOn = false;
    QvSwitchFade dampingFade;   // the wet signal as it was crossfades to the damped or plain one

    std::vector<float> wet, times;
    QvLinearRamp timeRamp, ratioRamp, trimRamp, feedbackRamp, dipRamp, levelRamp, cutoffRamp;
    QvFxLib_OnePole outputHighPass, dampingLowPass;
    QvFxDelay::TimeGlide timeSmoother;
    double timeSmootherCoefficient = 0.0;

    QvFxLib_ClearableRing line;
    QvGlidingReader reader;

    QvFxLib_StampedBuffer chunk;
    ChunkLengthGlide chunkLengthGlide;
    int chunkPosition = 0;
    int chunkLimit = 44100;
    std::vector<float> reverseWindowTable;
    int silentSamples = 0;
    bool restartChunk = true;
};

// Effect type 4, "RvrsDelay".
class QvFxLib_ReverseDelayProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_ReverseDelayProc();

    void initialise() override;
    void clearBuffers() override;

    const QvFxLib_ReverseDelayCore& getCore (int channel) const noexcept { return channel == 0 ? leftCore : rightCore; }

protected:
    void applyParameter (int index, float value) override;
    void resetEffect() override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
    void tempoChanged() override;

private:
    QvFxLib_ReverseDelayCore leftCore, rightCore;
};
