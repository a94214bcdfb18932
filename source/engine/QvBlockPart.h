#pragma once

// Where the samples a stage is asked to process lie within its block. The
// engine hands its stages each 512-sample control tick as their block
// (QvControlClock), cut into parts wherever the host's blocks end;
// everything that happens once per block (ramp steps, settings taken over,
// tempo, restarts) happens on the first part only, so the result equals that
// of one call for the whole tick.
struct QvBlockPart
{
    int offset = 0;       // first sample of the part within its block (the tick)
    int hostLength = 0;   // samples in the whole block (a tick); 0 = the part is the whole block

    bool continuesBlock() const noexcept { return offset > 0; }

    bool endsBlock (int partLength) const noexcept { return hostLength <= 0 || offset + partLength >= hostLength; }

    int blockLength (int partLength) const noexcept { return hostLength > 0 ? hostLength : partLength; }
};
