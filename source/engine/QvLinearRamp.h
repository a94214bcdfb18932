#pragma once

#include "engine/QvControlClock.h"

#include <cmath>

// A linear ramp that advances one step per call of getNextValue (the engine
// calls it once per control tick, QvControlClock). The running value is summed in single precision,
// so after the last step it may miss the target by a rounding error; only
// once the countdown is spent does getNextValue return the target itself.
// JUCE's own LinearSmoothedValue snaps to the target on its last step, which
// would change how many ticks a bypass fade lasts.
class QvLinearRamp
{
public:
    QvLinearRamp() = default;
    explicit QvLinearRamp (float initialValue) noexcept
        : currentValue (initialValue), target (initialValue), lastValue (initialValue) {}

    // Sets the ramp length to floor(sampleRate x length) ticks and jumps to the target.
    void reset (double sampleRate, QvControlClock::RampLength length) noexcept
    {
        reset (QvControlClock::ticksFor (sampleRate, length));
    }

    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    // Length of the glides later targets start; a glide under way keeps its pace.
    void setStepCount (int numSteps) noexcept { stepsToTarget = numSteps; }

    void setCurrentAndTargetValue (float newValue) noexcept
    {
        target = currentValue = lastValue = newValue;
        countdown = 0;
    }

    // An unchanged target leaves a running ramp alone.
    void setTargetValue (float newValue) noexcept
    {
        if (newValue == target)
            return;

        target = newValue;
        countdown = stepsToTarget;

        if (countdown <= 0)
            currentValue = target;
        else
            step = (target - currentValue) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return lastValue = target;

        --countdown;
        currentValue += step;
        return lastValue = currentValue;
    }

    // The value for one part of a tick: the first part takes the next step,
    // later parts of the same tick repeat it, so the ramp lasts as many ticks
    // as it has steps however the host's blocks cut them.
    float getTickValue (bool continuesTick) noexcept
    {
        return continuesTick ? lastValue : getNextValue();
    }

    bool isSmoothing() const noexcept     { return countdown > 0; }
    float getCurrentValue() const noexcept { return currentValue; }
    float getTargetValue() const noexcept  { return target; }
    int getNumSteps() const noexcept       { return stepsToTarget; }
    int getCountdown() const noexcept      { return countdown; }

private:
    float currentValue = 0.0f, target = 0.0f, step = 0.0f, lastValue = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
