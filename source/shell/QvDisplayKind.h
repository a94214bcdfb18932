#pragma once

// How a knob's value text reads: each kind names the law the text shows (the
// same function the sound uses, where the knob has one) and its unit. A
// parameter's row in the table names its kind; the editor's knob bound to the
// identifier takes it from there.
enum class QvDisplayKind
{
    none,                // no value text (modulation amounts, times shown elsewhere)
    inputDriveDecibels,
    inputLevelDecibels,
    zeroToHundred,       // the knob's position, 0 .. 100, no unit
    feedbackPercent,
    pmFeedbackPercent,
    pan,
    delayGainDecibels,
    levelDecibels,       // the level skew in dB
    bitDepth,            // the lo-fi quantiser's word length
    eqGainDecibels,
    eqLowFrequency,
    eqMidFrequency,
    eqHighFrequency,
    svfCutoff,
    tilt,
    tiltCrossover,
    lfoRate,
    percent,
    timeOffsetPercent,   // how much later the right side reads than the left
    duckerSensPercent,   // the ducker key's gain as a whole percentage
    levelPercent,        // the level skew as a whole percentage
    envAttack,
    envRelease,
    envGainDecibels,
    duckerAttack,
    duckerRelease,
    bipolarPercent,
};
