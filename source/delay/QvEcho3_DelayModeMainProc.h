#pragma once

#include "engine/QvFxProcessorBase.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamRoutes.h"
#include "engine/QvSwitchFade.h"

#include "delay/QvDualDelayUnit.h"
#include "delay/QvFormantDelayUnit.h"
#include "delay/QvLofiDelayUnit.h"
#include "delay/QvMTapDelayUnit.h"
#include "delay/QvPmDelayUnit3.h"
#include "delay/QvSimpleDelayUnit.h"

#include <atomic>
#include <cstdint>
#include <limits>

// The delay stage of the wet path: runs one of the six delay engines on the
// block, resets the engine left by a switch, hands host tempo changes to all
// engines, and applies a modulatable pan (before or after the engine), a boost
// gain and a modulatable output level.
//
// parameterChanged may run on any thread during processing: it posts single
// values that the audio thread picks up at its next tick.
class QvEcho3_DelayModeMainProc : public QvChainStage
{
public:
    static constexpr int numEngines = 6;

    QvEcho3_DelayModeMainProc();
    ~QvEcho3_DelayModeMainProc() override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                  const juce::AudioBuffer<float>& modSignals,
                  const bool* mod1On, const bool* mod2On, int numSamples,
                  bool transportRestart) override;
    void parameterChanged (const juce::String& parameterID, float value) override;

    // Where in the stage an identifier goes: the engine switch, the feedback
    // settings every engine but PM shares, one engine's own parameter, or
    // the stage's pan and levels.
    enum class Receiver { engineSelector, shared, simple, dual, mTap, lofi, formant, pm, output };
    struct Route
    {
        Receiver receiver;
        int index;   // the engine's parameter index, the shared setting, or the output setting
    };
    const QvParamRoutes<Route>& getParameterRoutes() const noexcept { return routes; }

    // Sizes the work buffers of the stage and its engines for calls of up to
    // numSamples (the engine's calls are at most a tick); a longer call is
    // processed in parts.
    void ensureBlockSize (int numSamples);

    // The selected engine index as set (not limited to 0..5).
    int getCurrentEngineIndex() const noexcept;

    // For the editor's preset loading: the selected engine clears its delay
    // memory at its next tick; an index outside 0..5 requests nothing.
    void requestClearOfCurrentEngine();

    // Any thread: the tempo the engines follow (120 until a host reports one).
    float getTempo() const noexcept { return tempoHeard.load (std::memory_order_relaxed); }

    // Any thread: where the running engine's loop stood at the start of the
    // last tick (all zero, and nothing known of a hold, until one ran). Its
    // values are published one by one, so a reader may find some from the
    // tick before.
    QvDelayLoopState getLoopState() const noexcept
    {
        const auto get = [] (const std::atomic<float>& a) { return a.load (std::memory_order_relaxed); };
        QvDelayLoopState state;
        for (int i = 0; i < 2; ++i)
        {
            const auto* line = loopHeard + 6 * i;
            state.lines[i] = { get (line[0]), get (line[1]), get (line[2]), get (line[3]), get (line[4]), get (line[5]) };
        }
        state.feedback = get (loopHeard[12]);
        state.timeGlideTicks = get (loopHeard[13]);
        state.feedbackGlideTicks = get (loopHeard[14]);
        state.heldPeak = heldPeakHeard.load (std::memory_order_relaxed);
        state.holdFadeTicks = holdFadeHeard.load (std::memory_order_relaxed);
        return state;
    }

    // The engine an index selects: 0 SIMPLE, 1 DUAL, 2 M-TAP, 3 LOFI,
    // 4 FORMANT, 5 PM; other indices are limited to 0..5.
    QvEcho3_DelayModeBase& getEngine (int index) noexcept;

private:

    void processPart (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                      bool mod1On, bool mod2On, int numSamples, bool transportRestart, QvTickPart part);
    void applyPan (float* left, float* right, const float* mod1, const float* mod2,
                   bool mod1On, bool mod2On, float pan, float amount1, float amount2, int numSamples) noexcept;
    void applyOutputLevel (float* left, float* right, const float* mod1, const float* mod2,
                           bool mod1On, bool mod2On, float level, float amount1, float amount2, int numSamples) noexcept;
    void takeRampTargets() noexcept;
    void resetRamps();
    void selectEngine (int index) noexcept;
    void startFadeOf (int engine) noexcept;
    void endFade() noexcept;
    void fadeIn (float* left, float* right, int numSamples) const noexcept;
    void addFadingEngine (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                          bool mod1On, bool mod2On, QvTickPart part) noexcept;
    float fadeGainAt (int sample) const noexcept;
    void applyPanAcrossMove (float* left, float* right, const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                             float pan, float amount1, float amount2, int numSamples, bool beforeEngine) noexcept;

    QvLinearRamp gainRamp, outputLevelRamp, panRamp, outputMod1Ramp, outputMod2Ramp, panMod1Ramp, panMod2Ramp;
    juce::AudioBuffer<float> panScratch;
    juce::AudioBuffer<float> onesBuffer;
    std::atomic<bool> panBeforeEngine { false };
    bool tickPanFirst = false;   // the pan placement and engine of the tick in progress
    int tickEngine = 0;

    // A move of the pan to the other side of the engine fades the pan out of
    // the old place while it fades into the new one; the first block takes
    // the placement as it stands.
    QvSwitchFade panMove;
    bool panPlacementTaken = false;

    // The engine left by the last switch, run on a copy of the input while it
    // fades out; reset at the end of the fade when the switch asked for it.
    int fadingEngine = -1;
    bool resetWhenFaded = false;
    int fadeLength = 220, fadeDone = 0, fadeLeftInPart = 0;
    juce::AudioBuffer<float> fadeScratch;
    QvSelectionMailbox engineSelection { 0 };
    std::atomic<float> tempoHeard { 120.0f };
    std::atomic<float> loopHeard[15] {};
    std::atomic<float> heldPeakHeard { std::numeric_limits<float>::infinity() };
    std::atomic<float> holdFadeHeard { 0.0f };

    QvSimpleDelayUnit simpleEngine;
    QvDualDelayUnit dualEngine;
    QvMTapDelayUnit mTapEngine;
    QvLofiDelayUnit lofiEngine;
    QvFormantDelayUnit formantEngine;
    QvPmDelayUnit3 pmEngine;

    QvParamRoutes<Route> routes;

    // Ramp targets posted by parameterChanged.
    std::atomic<float> gainTarget { 1.0f }, outputLevelTarget { 1.0f }, panTarget { 0.5f };
    std::atomic<float> outputMod1Target { 0.0f }, outputMod2Target { 0.0f };
    std::atomic<float> panMod1Target { 0.0f }, panMod2Target { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_DelayModeMainProc)
};
