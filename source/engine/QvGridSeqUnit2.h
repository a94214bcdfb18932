#pragma once

#include "engine/QvSimpleClock2.h"

#include <array>

// The 16-cell on/off sequencer of one modulation source: the step engine of
// the step sequencer, with a cell's on state latched when its step begins and
// the on and off values followed at every sample.
class QvGridSeqUnit2 : public QvEcho3_ModGenBase,
                       public QvSeqStepEngine
{
public:
    void setSampleRate (float newSampleRate) override { QvSimpleClock2::setSampleRate (newSampleRate); }
    void reset() override { resetPosition(); }

    void setCell (int index, bool on) noexcept
    {
        if (index >= 0 && index < maxSteps)
            cells[(size_t) index] = on;
    }

    void setOnValue (float v) noexcept  { onValue = v; }
    void setOffValue (float v) noexcept { offValue = v; }

    // Called only while the host plays; ppq is its song position in quarter
    // notes, taken when alignToSong is set.
    void process (float* out, int n, bool alignToSong, double ppq) noexcept
    {
        runSteps (out, n, alignToSong, ppq,
                  [this] (int j) { heldCellOn = cells[(size_t) j]; },
                  [this] { return heldCellOn ? onValue : offValue; });
    }

private:
    bool heldCellOn = false;
    std::array<bool, maxSteps> cells {};
    float onValue = 1.0f;
    float offValue = 0.0f;
};
