#pragma once

#include "engine/QvSimpleClock2.h"

#include <array>

// The 16-step sequencer of one modulation source: plays its step values as a
// stepped signal, locked to the host's song position.
class QvStepSeqUnit2 : public QvEcho3_ModGenBase,
                       public QvSeqStepEngine
{
public:
    void setSampleRate (float newSampleRate) override { QvSimpleClock2::setSampleRate (newSampleRate); }
    void reset() override { resetPosition(); }

    // The step being played keeps its value; the new one sounds the next
    // time the step begins.
    void setStepValue (int index, float value) noexcept
    {
        if (index >= 0 && index < maxSteps)
            stepValues[(size_t) index] = value;
    }

    // Called only while the host plays; ppq is its song position in quarter
    // notes, taken when alignToSong is set.
    void process (float* out, int n, bool alignToSong, double ppq) noexcept
    {
        runSteps (out, n, alignToSong, ppq,
                  [this] (int j) { heldOutput = stepValues[(size_t) j]; },
                  [this] { return heldOutput; });
    }

private:
    float heldOutput = 0.0f;
    std::array<float, maxSteps> stepValues {};
};
