#pragma once

#include <atomic>

#include "engine/QvFxProcessorBase.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvOnePoleCores.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamRoutes.h"

// Input stage, the first stage of the wet path: high-pass, low-pass, drive
// (a plain gain up to +12 dB, no waveshaping) and level, in that order, each
// movable by both modulation sources. Once the input has stayed at or below
// 1.8e-6 for 150 ms, it passes untouched and costs only the scan for the next
// sound; the filters then start again from silence.
//
// Parameters arrive on any thread and are posted to a mailbox; the audio
// thread takes them at the start of its next tick.
class QvEcho3_InProc : public QvChainStage
{
public:
    QvEcho3_InProc();

    void initialise() override;
    void prepareToPlay (double newRate, int newBlockSize) override;
    // Audio thread: the gate closes and the filters forget what they held,
    // as after a long silence.
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                  const juce::AudioBuffer<float>& modSignals,
                  const bool* mod1On, const bool* mod2On, int numSamples, bool transportRestart) override;
    void parameterChanged (const juce::String& parameterID, float value) override;
    const QvParamRoutes<>& getParameterRoutes() const noexcept { return routes; }

    // Samples the work buffers hold; longer blocks run in parts.
    int getScratchSize() const noexcept { return scratch.getNumSamples(); }

    // The high-pass and low-pass cut-offs the knobs set: 20 x 150^v Hz and
    // 100 x 180^v Hz.
    static float highPassHzFor (float v) noexcept { return std::exp (v * 5.0106354f + 2.9957323f); }
    static float lowPassHzFor (float v) noexcept  { return std::exp (v * 5.192957f + 4.6051702f); }

    static constexpr float silenceThreshold = 1.8e-6f;

    // The most the drive and the level together raise the signal: each at
    // its ramp's value, or, where a source that is on moves it (a depth
    // other than 0), as far as the sources' positive depths take it within
    // its clip (1..3 for the drive, 0..1 for the level; the sources give
    // 0..1).
    static constexpr float movedDriveLowest = 1.0f, movedDriveHighest = 3.0f;
    static float gainCeilingFor (float drive, float driveAmount1, float driveAmount2,
                                 float level, float levelAmount1, float levelAmount2, bool on1, bool on2) noexcept
    {
        const auto most = [on1, on2] (float base, float amount1, float amount2, float lowest, float highest)
        {
            if (! ((on1 && amount1 != 0.0f) || (on2 && amount2 != 0.0f)))
                return base;
            const float rise = (on1 ? std::max (0.0f, amount1) : 0.0f) + (on2 ? std::max (0.0f, amount2) : 0.0f);
            return juce::jlimit (lowest, highest, base + rise);
        };
        return most (drive, driveAmount1, driveAmount2, movedDriveLowest, movedDriveHighest)
             * most (level, levelAmount1, levelAmount2, 0.0f, 1.0f);
    }

    // Any thread: the largest gainCeilingFor this stage ran sound through
    // since the lines after it were last emptied (a transport start or a
    // reset of the host), 0 where none passed. What the delay holds came
    // in at no more than this, whatever the knobs say now.
    float getGainHeard() const noexcept { return gainHeard.load (std::memory_order_relaxed); }

    // Silence this long closes the gate: time for a 20 Hz high-pass tail of
    // a full-scale signal to fall below the threshold, at every block size.
    static constexpr double gateHoldSeconds = 0.15;

private:
    enum Slot { hpSlot, hpMod1Slot, hpMod2Slot, lpSlot, lpMod1Slot, lpMod2Slot, driveSlot, driveMod1Slot, driveMod2Slot,
                levelSlot, levelMod1Slot, levelMod2Slot, numSlots };

    void applySetting (int slot, float value) noexcept;
    void resetRampLengths() noexcept;
    void processRange (float* left, float* right, const float* mod1, const float* mod2,
                       bool on1, bool on2, int begin, int end) noexcept;
    void processPart (float* left, float* right, const float* mod1, const float* mod2,
                      bool on1, bool on2, int numSamples) noexcept;
    void applyGain (float* left, float* right, float base, const float* mod1, float amount1, bool use1,
                    const float* mod2, float amount2, bool use2, float lo, float hi, int numSamples) noexcept;

    OnePoleLpCore lowPassLeft, lowPassRight;
    OnePoleHpCore highPassLeft, highPassRight;
    QvLinearRamp levelGain, driveGain;
    // The silence gate starts closed: the filters hold nothing yet.
    bool gateClosed = true;
    int silentRun = 0;
    int gateHoldSamples = 6615;
    QvLinearRamp levelMod1, levelMod2, driveMod1, driveMod2, hpMod1, hpMod2, lpMod1, lpMod2;
    juce::AudioBuffer<float> scratch;

    void noteGainHeard (bool on1, bool on2) noexcept;
    float gainHeardHere = 0.0f;   // audio thread's copy of gainHeard
    std::atomic<float> gainHeard { 0.0f };

    // The values of the current block, after its ramp step.
    float level = 0.0f, driveValue = 0.0f;
    float levelAmount1 = 0.0f, levelAmount2 = 0.0f, driveAmount1 = 0.0f, driveAmount2 = 0.0f;
    float hpAmount1 = 0.0f, hpAmount2 = 0.0f, lpAmount1 = 0.0f, lpAmount2 = 0.0f;

    QvParamRoutes<> routes;
    QvParamMailbox<numSlots> mailbox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_InProc)
};
