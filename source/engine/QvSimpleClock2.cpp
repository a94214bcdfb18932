/*
 * Works out how fast a step pattern runs and which step each position of its cycle plays. The
 * setters limit their input and refresh the derived rates. Size and direction together decide the
 * number of positions, so both go through updatePositions, which sets cycleFraction before
 * updateRate uses it. The sample loop in runSteps then advances the phase and calls
 * indexForPosition when the position changes.
 */
#include "engine/QvSimpleClock2.h"

namespace
{
    struct NoteLength
    {
        float fractionOfBar;
        // Multiplies the rate, not the length: 1.5 fits three steps into the time of two, 0.67
        // makes a step about 1.49 times as long.
        float factor;
    };

    // 1/128 ... 1/1 as the speed menu lists them. Dotted lengths use 0.67,
    // not 2/3, so they run slightly long; existing sessions rely on that.
    constexpr NoteLength clockNoteLengths[QvSimpleClock2::numNoteLengths] = {
        { 1.0f / 128.0f, 1.0f }, { 1.0f / 64.0f, 1.0f },  { 1.0f / 32.0f, 1.5f }, { 1.0f / 64.0f, 0.67f },
        { 1.0f / 32.0f, 1.0f },  { 1.0f / 16.0f, 1.5f },  { 1.0f / 32.0f, 0.67f }, { 1.0f / 16.0f, 1.0f },
        { 1.0f / 8.0f, 1.5f },   { 1.0f / 16.0f, 0.67f }, { 1.0f / 8.0f, 1.0f },   { 1.0f / 4.0f, 1.5f },
        { 1.0f / 8.0f, 0.67f },  { 1.0f / 4.0f, 1.0f },   { 1.0f / 2.0f, 1.5f },   { 1.0f / 4.0f, 0.67f },
        { 1.0f / 2.0f, 1.0f },   { 1.0f, 1.5f },          { 1.0f / 2.0f, 0.67f },  { 1.0f, 1.0f },
    };
}

float QvSimpleClock2::getStepRate (int type) const noexcept
{
    if (type < 0 || type >= numNoteLengths)
        return 0.0f;

    const auto& length = clockNoteLengths[type];
    // At 120 bpm, type 7 (1/16) lasts 0.5 * 4 / 16 = 0.125 s, which gives 8 Hz.
    return 1.0f / ((60.0f / bpm) * 4.0f * length.fractionOfBar) * length.factor;
}

void QvSimpleClock2::updateRate() noexcept
{
    if (noteLengthType < 0 || noteLengthType >= numNoteLengths)
        return;

    // Cycles per quarter note do not depend on the tempo.
    const auto& length = clockNoteLengths[noteLengthType];
    cyclesPerBeat = (double) length.factor / (4.0 * (double) length.fractionOfBar) * cycleFraction;
    phaseIncrement = cyclesPerBeat * (double) bpm / (60.0 * (double) sampleRate);
}

//==============================================================================
void QvSeqStepEngine::setDirection (int d) noexcept
{
    direction = (d >= 0 && d < numDirections) ? d : forward;
    updatePositions();
}

void QvSeqStepEngine::setSize (int s) noexcept
{
    // With a single step, pingPong would have 0 positions and cycleFraction would divide by zero.
    size = std::clamp (s, 2, maxSteps);
    updatePositions();
}

void QvSeqStepEngine::setSpeed (int t) noexcept
{
    noteLengthType = std::clamp (t, 0, numNoteLengths - 1);
    updateRate();
}

void QvSeqStepEngine::updatePositions() noexcept
{
    positions = direction == pingPong ? 2 * size - 2 : (direction == pingPongRepeat ? 2 * size : size);
    cycleFraction = 1.0 / (double) positions;
    // Slightly below positions, so a phase just under 1 still truncates to the last position.
    indexScale = (double) positions - 0.00001;
    updateRate();

    // A step index the new pattern does not have is left at the next sample,
    // not at the next position change.
    if (currentIndex >= size)
        lastRawIndex = -1;
}

int QvSeqStepEngine::indexForPosition (int raw) noexcept
{
    // With 4 steps, pingPong plays 0 1 2 3 2 1 and pingPongRepeat 0 1 2 3 3 2 1 0.
    switch (direction)
    {
        case reverse:        return size - 1 - raw;
        case pingPong:       return raw < size ? raw : 2 * size - 2 - raw;
        case pingPongRepeat: return raw < size ? raw : 2 * size - 1 - raw;

        case randomStep:
            lastRandomIndex = random.nextInt (size);
            showIndex (lastRandomIndex);
            return lastRandomIndex;

        case randomWalk:
            // Moves one step either way and turns back at the ends; the upper check also pulls in
            // a walk left outside by a smaller size.
            walkPosition += random.nextBool() ? 1 : -1;
            if (walkPosition < 0)
                walkPosition = 1;
            else if (walkPosition >= size)
                walkPosition = size - 2;
            lastRandomIndex = walkPosition;
            showIndex (lastRandomIndex);
            return lastRandomIndex;

        default:             return raw;
    }
}

void QvSeqStepEngine::showIndex (int j) noexcept
{
    if (j == lastShownIndex)
        return;

    lastShownIndex = j;
    publishedIndex.publish ((double) j);
}
