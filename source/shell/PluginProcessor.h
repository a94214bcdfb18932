#pragma once

#include "engine/QvEcho3_MainEngine.h"
#include "engine/QvLinearRamp.h"
#include "shell/QvEngineDisplays.h"
#include "shell/QvParamBase.h"

#include <atomic>
#include <functional>
#include <memory>

// The object the host talks to. Owns the parameter model and the one audio
// engine, fades the output for bypass and groups parameter changes into
// undo steps.
class Qvecho3AudioProcessor : public juce::AudioProcessor,
                              public QvParamBase,
                              public PluginSettingState
{
public:
    enum TimerId
    {
        undoTransactionTimer = 0,
        loadGuardTimer = 1,
        fxRefreshTimer = 2,
        changeWatchTimer = 3
    };

    Qvecho3AudioProcessor();
    ~Qvecho3AudioProcessor() override;

    const juce::String getName() const override { return "QV-Echo3"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    // Both leave the echoes of before behind: the next block starts from silence.
    void releaseResources() override { requestRestart(); }
    void reset() override { requestRestart(); }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The host's own bypass fades and delays as output_bypass does.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    // The tail the settings give now (infinite where the feedback sustains),
    // worked out afresh at every call from the parameters' atomics.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators reject a program list whose program has no name.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback (int timerID) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The whole user-visible state as one "QVECHO3" element: the host's project
    // and the preset files both store it.
    void writeStateToXml (juce::XmlElement& xml);
    juce::XmlElement createStateXml();
    void restoreStateFromXml (const juce::XmlElement* xml);

    QvEcho3_MainEngine& getEngine() noexcept { return *engine; }
    // The engine's live displays (meter, modulation) as the editor reads them.
    QvEngineDisplays& getEngineDisplays() noexcept { return *displays; }

    // How many undo groups have been closed; lets tests and the editor see
    // that a burst of changes ended.
    int getNumClosedUndoGroups() const noexcept { return closedUndoGroups; }

private:
    void closeUndoGroupIfQuiet();

    // Reports the output's delay (the limiter's look-ahead while it is on) to
    // the host when it differs from what was reported. Message thread or
    // prepareToPlay only.
    void updateLatency();

    std::unique_ptr<QvEcho3_MainEngine> engine;
    std::unique_ptr<QvEngineDisplays> displays;   // goes before the engine it reads

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed);
    void processFadingPart (juce::AudioBuffer<float>& part, juce::MidiBuffer& midi, int numSamples, int offsetInBlock);
    // The next block starts from silence: the engine's memories and the
    // bypassed input's latency line alike.
    void requestRestart() noexcept;
    void delayInput (const juce::AudioBuffer<float>& input, int numSamples, bool keepOutput);

    // The bypass crossfade between the engine's output (1) and the input (0),
    // one step per control tick and spread across the tick's samples: the
    // request comes from parameterChanged on any thread or from the host's
    // bypass; the ramp, the gains the tick moves between and the tick
    // position (counted from prepareToPlay, as the engine's) live on the
    // audio thread. While fully bypassed the engine rests for whole ticks.
    std::atomic<bool> outputBypassRequest { false };
    QvLinearRamp bypassRamp;
    float bypassGainFrom = 1.0f, bypassGainTo = 1.0f;
    int bypassTickPosition = 0;

    // The input, delayed by the latency reported, for the bypassed path: a
    // ring as long as the limiter's, fed every block while a latency is
    // reported so that a fade finds the input's recent past.
    std::atomic<int> reportedLatency { 0 };
    juce::AudioBuffer<float> bypassDelayRing, delayedInput;
    int bypassDelayWrite = 0;
    std::atomic<bool> bypassLineClearRequested { false };   // any thread; taken by the next block

    // Parameter changes off the message thread only bump this stamp; a
    // message-thread timer turns a quiet period of 50 ms into a new undo step.
    std::atomic<juce::uint32> parameterChangeStamp { 0 };
    juce::uint32 lastSeenChangeStamp = 0;
    int closedUndoGroups = 0;

    void runOnMessageThread (const std::function<void()>& work);
    void startTimerOnMessageThread (int timerID, int intervalMs);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Qvecho3AudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qvecho3AudioProcessor)
};
