#pragma once

// Where the samples a stage is asked to process lie within their tick. The
// engine hands its stages each 512-sample control tick (QvControlClock), cut
// into parts wherever the host's blocks end; everything that happens once per
// tick (ramp steps, settings taken over, tempo, restarts) happens on the first
// part only, so the result equals that of one call for the whole tick.
struct QvTickPart
{
    int offset = 0;       // first sample of the part within its tick
    int tickSamples = 0;   // samples in the whole tick; 0 = the part is the whole tick

    bool continuesTick() const noexcept { return offset > 0; }

    bool endsTick (int partLength) const noexcept { return tickSamples <= 0 || offset + partLength >= tickSamples; }

    int wholeTickLength (int partLength) const noexcept { return tickSamples > 0 ? tickSamples : partLength; }
};
