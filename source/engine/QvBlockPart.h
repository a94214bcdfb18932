#pragma once

// Where the samples a stage is asked to process lie within the host's block.
// A host block longer than the prepared size is processed in parts of at most
// that size; everything that happens once per block (ramp steps, settings
// taken over, tempo, restarts) happens on the first part only, so the result
// equals that of one call with buffers large enough for the whole block.
struct QvBlockPart
{
    int offset = 0;       // first sample of the part within the host block
    int hostLength = 0;   // samples in the host block; 0 = the part is the whole block

    bool continuesBlock() const noexcept { return offset > 0; }

    bool endsBlock (int partLength) const noexcept { return hostLength <= 0 || offset + partLength >= hostLength; }

    int blockLength (int partLength) const noexcept { return hostLength > 0 ? hostLength : partLength; }
};
