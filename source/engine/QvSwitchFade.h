#pragma once

#include <algorithm>

// The crossfade a switch between two signal paths makes, counted in samples:
// a fixed 5 ms at every rate and however the host cuts its blocks. The path
// left fades out along a smooth step whose slope is 0 at both ends while the
// path taken fades in, so a switch steps no more than the signal itself.
//
// The owner takes a switch's new value once per tick, calls start there, and
// runs both paths only for the samples left in the fade. Above 102.4 kHz the
// fade outlasts a tick: it runs on across the next, counted in samples, so
// any cut of the host's blocks gives the same course.
struct QvSwitchFade
{
    static constexpr double seconds = 0.005;

    static int lengthAt (double sampleRate) noexcept { return std::max (1, (int) (seconds * sampleRate)); }

    // The gain of the path left at a position counted from the switch (0 is
    // the first sample after it); 0 from length - 1 on.
    static float leftGainAt (int position, int length) noexcept
    {
        const float u = (float) (position + 1) / (float) length;
        return 1.0f - u * u * (3.0f - 2.0f * u);
    }

    // A fade under way at a change of rate ends at once.
    void setSampleRate (double sampleRate) noexcept { length = lengthAt (sampleRate); end(); }

    // A fade still under way starts over: the path it was leaving is dropped.
    void start() noexcept { done = 0; active = true; }

    // For a switch between two paths: a fade, or during one (a switch back to
    // the path it leaves) the same fade turned round where it stands, so
    // neither path's gain jumps.
    void turn() noexcept
    {
        if (active)
            done = std::max (0, length - 1 - done);
        else
            start();
    }
    void end() noexcept   { done = 0; active = false; }

    // For a setting that fades from the value it leaves, called at each
    // tick's start: a wanted value other than the running one becomes the
    // running one, the old one is left and a fade starts. A value wanted
    // while a fade runs (at rates where 5 ms outlasts a tick, the next
    // tick's) waits for the fade to end: started over, the fade would drop
    // the value it was leaving, a jump. Returns whether a fade started.
    template <typename T>
    bool follow (T& running, T& leaving, const T& wanted) noexcept
    {
        if (active || wanted == running)
            return false;
        leaving = running;
        running = wanted;
        start();
        return true;
    }

    bool isActive() const noexcept { return active; }

    // How many of the next numSamples samples the fade still covers.
    int samplesLeft (int numSamples) const noexcept { return active ? std::max (0, std::min (numSamples, length - done)) : 0; }

    // The path left's gain at sample i of the current part.
    float leftGain (int i) const noexcept { return leftGainAt (done + i, length); }

    void advance (int numSamples) noexcept
    {
        done += numSamples;
        if (done >= length)
            end();
    }

    int length = lengthAt (44100.0), done = 0;
    bool active = false;
};
