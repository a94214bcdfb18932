#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

#include <memory>

// The frame of a delay-type effect with one stereo core ("PingPong",
// "M-Tap"): the core gets the host's tempo at every tick and is rebuilt
// for the current rate by initialise. Core needs (rate) construction,
// setSampleRate, allocateWorkBuffers, setTempo and reset (realWipe).
template <typename Core>
class QvFxLib_StereoCoreDelayProc : public QvFxLib_FxProcBase
{
public:
    void initialise() override
    {
        updateSampleRate();
        core = std::make_unique<Core> (sampleRate);
        core->setTempo (bpm);
        if (blockCapacity != defaultBlockSize)
            core->allocateWorkBuffers (blockCapacity);
    }

protected:
    QvFxLib_StereoCoreDelayProc() { followsHostTempo = true; }

    void resetEffect() override               { core->reset (realWipeForChecks); }
    void sampleRateChanged() override         { core->setSampleRate (sampleRate); }
    void allocateWorkBuffers (int n) override { core->allocateWorkBuffers (n); }
    void tempoChanged() override              { core->setTempo (bpm); }

    std::unique_ptr<Core> core;
};
