#pragma once

#include "engine/Limiter2.h"
#include "engine/QvControlClock.h"
#include "engine/QvEcho3_InProc.h"
#include "engine/QvEcho3_ModSigGenProc.h"
#include "engine/QvEcho3_PostFilterProc.h"
#include "engine/QvFxProcessorBase.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvParamRoutes.h"
#include "engine/QvSwitchFade.h"
#include "delay/QvEcho3_DelayModeMainProc.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

// The audio engine: owns every stage and runs the wet path, the dry mix, the
// limiter and the meter, in a fixed order.
//
// Everything that steps runs on the control clock (QvControlClock): a host
// block of any size is processed in parts that end on 512-sample ticks, and
// the stages see each tick as their block. Parameter changes arrive on any
// thread while a block may run; the handler only stores single atomics, and
// each tick takes them over at its start.
class QvEcho3_MainEngine : public QvFxProcessorBase
{
public:
    static constexpr int minimumBufferSize = QvControlClock::tickLength;
    static constexpr int tickLength = QvControlClock::tickLength;

    QvEcho3_MainEngine();
    ~QvEcho3_MainEngine() override;

    void initialise() override;
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    void parameterChanged (const juce::String& parameterID, float value) override;

    // The identifiers the engine claims for itself (ducker, dry and wet
    // levels, limiter, effect slot placement); its stages claim the rest.
    const QvParamRoutes<>& getParameterRoutes() const noexcept { return routes; }


    // For a caller that hands a host block over in parts (the bypass fade):
    // the next process call starts this many samples into the host's block,
    // whose position belongs to its first sample.
    void setHostBlockOffset (int samples) noexcept { hostBlockOffset = samples; }

    // Samples the host played while the engine rested (bypassed): the song
    // the engine carries on moves on by them.
    void skipSamples (int samples) noexcept { samplesSinceKnown += samples; }

    // Samples from the start of the current tick: 0 when the next sample starts one.
    int getTickPosition() const noexcept { return tickPosition; }

    // Told the plug-in's parameter identifiers, the engine picks those that
    // decide which modulation sources anything listens to: every modulation
    // depth (an identifier ending in "mod1" or "mod2" belongs to that source,
    // and its centre 0.5 is no modulation) and the switches that bring a
    // stage's depths into play. Their changes reach the stages together at
    // the start of the next tick, where the engine takes them first, so
    // that a source is generated in every tick in which some stage reads
    // it. Without this call every source is generated in every tick.
    // Message thread, before processing starts.
    void setParameterIdentifiers (const juce::StringArray& identifiers);

    // Any thread: the next block starts from silence, as after a transport
    // start (delay memory, effects and feedback filters emptied), and the
    // limiter's look-ahead forgets what it held. For a host's reset and for a
    // prepare after processing was released: the flag is taken by the next
    // block, so a request made while a block runs, or from another thread
    // while none does, is safe either way.
    void requestRestart() noexcept { restartRequested.store (true, std::memory_order_release); }

    QvEcho3_InProc& getInputStage() noexcept                 { return *inputStage; }
    QvEcho3_ModSigGenProc& getModulationStage() noexcept     { return *modulationStage; }
    QvEcho3_DelayModeMainProc& getDelayStage() noexcept      { return *delayStage; }
    QvEcho3_PostFilterProc& getPostFilterStage() noexcept    { return *postFilterStage; }
    QvFxLib_FxSlotUnit& getFxSlot (int index) noexcept       { return index == 0 ? *fxSlot1 : *fxSlot2; }
    int getWorkBufferSize() const noexcept                   { return dryBuffer.getNumSamples(); }

    // The output's delay in samples as the parameters stand: the limiter's
    // look-ahead while it is switched on, else 0. For the message thread.
    int getLatencySamplesWanted() const noexcept
    {
        return settings.limiterOn.load (std::memory_order_relaxed) ? limiter.getLookAheadSamples() : 0;
    }

    // Message thread: the meter levels (left, right) published since the last
    // call, if any, and asks the audio thread to collect the next ones from
    // its next whole tick. The shell's display hand-over calls it.
    std::optional<std::array<float, 2>> takeMeterLevels() noexcept;

    // The level published by the audio thread after the last display tick;
    // also what the next takeMeterLevels hands over.
    float getPublishedMeterLevel (int channel) const noexcept
    {
        return publishedMeter[channel].load (std::memory_order_relaxed);
    }

protected:
    // Stage factories, so a test can observe the order of the chain.
    virtual std::unique_ptr<QvEcho3_DelayModeMainProc> createDelayStage();
    virtual std::unique_ptr<QvFxLib_FxSlotUnit> createFxSlot (int slotIndex);

private:
    // The dry and wet gains and modulation amounts of one tick.
    struct TickLevels
    {
        float dry = 0.0f, wet = 0.0f;
        float dryAmount1 = 0.0f, dryAmount2 = 0.0f, wetAmount1 = 0.0f, wetAmount2 = 0.0f;
    };

    // What the stages read as the play head: the host's last reported
    // position carried forward to the first sample of each tick, so every
    // block size sees the same song. A host block without a position (an LV2
    // run without a time event) tells nothing new: the song runs on from the
    // last position by the samples played since, and the transport stays as
    // it was.
    class TickPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        void take (const juce::Optional<PositionInfo>& known, juce::int64 samplesSinceKnown, double rate);

    private:
        juce::Optional<PositionInfo> position;
    };

    void takeHostTransport (juce::AudioPlayHead* hostPlayHead, int samplesIntoBlock);
    void startTick();
    void processPart (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                      bool transportRestart, const TickLevels& levels);
    void handOnTickPart (QvTickPart part) noexcept;
    void updateDuckerCoefficients();
    void applyLevel (juce::AudioBuffer<float>& target, float level, float amount1, float amount2, int numSamples);
    void runLimiter (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void runDucker (juce::AudioBuffer<float>& buffer, int numSamples);
    void collectMeterPeaks (const juce::AudioBuffer<float>& part, int numSamples, bool endsTick);
    void takeOverSettings();
    void routeParameter (const juce::String& parameterID, float value);
    void takeListeningParameters() noexcept;

    std::unique_ptr<QvEcho3_InProc> inputStage;
    std::unique_ptr<QvEcho3_ModSigGenProc> modulationStage;
    std::unique_ptr<QvEcho3_DelayModeMainProc> delayStage;
    std::unique_ptr<QvEcho3_PostFilterProc> postFilterStage;
    std::unique_ptr<QvFxLib_FxSlotUnit> fxSlot1, fxSlot2;

    // Ducker (audio-thread copies; the atomics below are their parameter sources).
    bool duckerOn = false;
    const float duckerRatioFactor = 0.02003467f;
    const float duckerThresholdDb = -40.0f;
    float duckerSens = 1.0f;
    float duckerSampleRate = 44100.0f;
    float duckerEnvelopeDb = 0.0f;
    float duckerAttackCoef = 0.99919707f, duckerReleaseCoef = 0.99996519f;
    float duckerAttackMs = 130.0f, duckerReleaseMs = 3000.0f;
    bool duckerKeyFromInput = false;

    // Switched on or off, the ducker's gain fades in or out; the first block
    // takes the switch as it stands.
    QvSwitchFade duckerFade;
    bool duckerSwitchTaken = false;

    bool transportStopped = false;
    std::atomic<bool> restartRequested { false };
    bool restartPending = false;   // taken by the next tick start (audio thread)
    TickPlayHead tickPlayHead;
    juce::Optional<juce::AudioPlayHead::PositionInfo> knownPosition;   // the host's last, at its block's start
    juce::int64 samplesSinceKnown = 0;
    int hostBlockOffset = 0;   // where the next process call starts in the host's block

    // Whether the ducker runs through the current tick: the envelope follows
    // the key to the end of the tick in which a switch-off fade ends.
    bool tickDuckerRuns = false;

    // The control clock: samples since the current tick started, and what the
    // tick took at its start.
    int tickPosition = 0;
    TickLevels tickLevels;
    bool tickRestart = false;
    bool limiterOn = false;
    Limiter2 limiter;
    // Switched on or off, the output crossfades between the undelayed signal
    // and the limited one behind it; the first block takes the switch as it
    // stands.
    QvSwitchFade limiterFade;
    bool limiterSwitchTaken = false;

    juce::AudioBuffer<float> modSignals, dryBuffer, duckerKeyBuffer, gainScratch;
    bool mod1On = false, mod2On = false;
    QvLinearRamp dryLevelRamp, wetLevelRamp, dryMod1Ramp, dryMod2Ramp, wetMod1Ramp, wetMod2Ramp;

    float previousMeterLeft = 0.0f, previousMeterRight = 0.0f;
    bool meterCollecting = false;
    float meterPeak[2] = { 0.0f, 0.0f };
    bool fxSlot1Post = true, fxSlot2Post = true;

    QvParamRoutes<> routes;

    // Settings written by parameterChanged on any thread.
    struct Settings
    {
        std::atomic<bool> duckerOn { false }, duckerKeyFromInput { false }, limiterOn { false };
        std::atomic<bool> fxSlot1Post { true }, fxSlot2Post { true };
        std::atomic<float> duckerSens { 1.0f }, duckerAttackMs { 130.0f }, duckerReleaseMs { 3000.0f };
        std::atomic<float> dryLevel { 1.0f }, wetLevel { 0.5f };
        std::atomic<float> dryMod1 { 0.0f }, dryMod2 { 0.0f }, wetMod1 { 0.0f }, wetMod2 { 0.0f };
    } settings;

    // Listening parameters (see setParameterIdentifiers): the latest posted
    // value of each, and the value the stages were last handed.
    static constexpr int maxListeningParameters = 64;
    std::array<juce::String, maxListeningParameters> listeningIds;
    std::array<int, maxListeningParameters> listeningSource {};   // 0, 1, or -1 for a switch
    int numListening = 0;
    std::array<std::atomic<float>, maxListeningParameters> postedListening;
    std::array<float, maxListeningParameters> takenListening {};
    std::atomic<bool> listeningPosted { false };
    int heardHold[2] = { 0, 0 };   // ticks a source stays generated after a change
    bool depthOffCentre[2] = { true, true };

    std::atomic<bool> meterUpdatePending { true };
    std::atomic<float> publishedMeter[2] { { 0.0f }, { 0.0f } };
    std::atomic<bool> meterPublished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_MainEngine)
};
