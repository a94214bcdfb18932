#pragma once

#include "engine/QvEcho3_MainEngine.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvTailLength.h"
#include "shell/MessageThreadHold.h"
#include "shell/QvEngineDisplays.h"
#include "shell/QvParamBase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The object the host talks to. Owns the parameter model and the one audio
// engine, fades the output for bypass and groups parameter changes into
// undo steps.
// The message thread hold comes first so that it goes last: see its header.
class Qvecho3AudioProcessor : private QvMessageThreadHold,
                              public juce::AudioProcessor,
                              public QvParamBase,
                              public PluginSettingState,
                              private juce::ValueTree::Listener
{
public:
    enum TimerId
    {
        undoTransactionTimer = 0,
        loadGuardTimer = 1,
        fxRefreshTimer = 2,
        changeWatchTimer = 3
    };

    // How long after a state load or a randomize fxRefreshTimer waits
    // before it posts the effect slots' values again.
    static constexpr int fxRefreshDelayMs = 80;
    // How long after an A/B switch loadGuardTimer runs.
    static constexpr int snapshotGuardMs = 40;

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
    // worked out afresh at every call from the parameters' atomics and what
    // the change watch's runs of a fast-swept Comb found.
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
    // Message thread only; a restore still pending is applied first.
    juce::XmlElement createStateXml();
    void restoreStateFromXml (const juce::XmlElement* xml);
    // Whether an element is such a state (its tag, in any case).
    static bool isStateElement (const juce::XmlElement& xml);

    // Undo and Redo as the user's: each value that changes inside a host
    // gesture, whoever calls them (the editor's buttons and keys, a host's
    // command). A host restore still waiting for the message thread is
    // applied first, as the step it is. A saved preset's name goes with the
    // step that led to the state saved: both are taken back and given back
    // together. False when there was nothing to take back or give back.
    // Nothing else calls the undo manager's own.
    bool undo();
    bool redo();

    // The state the parameters are in now was saved as this preset: it shows
    // the name and Save writes the file. Kept in the history as a step of its
    // own that Undo and Redo never stop at, so whichever way the user comes
    // back to the saved state it shows the name it was saved under, and an
    // Undo past it the name before. No step when both are the current ones.
    void nameSavedState (const juce::String& name, const juce::String& file);

    // The A/B switch the user asks for. Refused (false, nothing changes)
    // while a state load's guard is up: the values live then are the load's,
    // not the snapshot's to store.
    bool switchSnapshotAsUser (int toB);

    // Randomize (or reset) as the user asks for it: the effect panels take a
    // new effect type as from a load, keeping the drawn knobs, until the
    // refresh timer has posted the effect slots' values again.
    void randomizeAsUser (bool resetToDefaults);

    // Every parameter at its default, both snapshots reset, A shown, and the
    // preset named "init*" with no file for Save: one undo step, so that an
    // Undo brings all of it back together, the preset Save writes to included.
    void initializeAll();

    QvEcho3_MainEngine& getEngine() noexcept { return *engine; }
    // The engine's live displays (meter, modulation) as the editor reads them.
    QvEngineDisplays& getEngineDisplays() noexcept { return *displays; }

    // How many undo groups have been closed; lets tests and the editor see
    // that a burst of changes ended.
    int getNumClosedUndoGroups() const noexcept { return closedUndoGroups; }

    // Seams for tests of a host's restore on its own thread: how long the
    // host's thread waits for the message thread to take its state work, and
    // a call on that thread before the restore writes each parameter (with
    // its index) and after the last (with the number of parameters).
    int messageThreadHandoverMs = 1000;
    std::function<void (int)> whileRestoreWrites;

private:
    void closeUndoGroupIfQuiet();

    // One step of the user's Undo or Redo, a saved name with the step it
    // belongs to.
    bool undoWithSavedNames();
    bool redoWithSavedNames();

    // Reports the output's delay (the limiter's look-ahead while it is on) to
    // the host when it differs from what was reported. Message thread or
    // prepareToPlay only.
    void updateLatency();

    // A parameter's plain value from its atomic, 0 for an unknown identifier.
    float plainValueOf (const char* id) const;
    // Runs of the Comb's core for the tail report, made by the change
    // watch on the message thread.
    QvTailRuns tailRuns;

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
    // position live on the audio thread. The position counts every host
    // sample from prepareToPlay and, unlike the engine's, goes on through a
    // reset or a transport start: restarted inside a tick, the gain would jump
    // to that tick's target. While fully bypassed the engine rests for whole ticks.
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

    // What a state holds besides the parameters, as plain values that any
    // thread may copy (the Values and the snapshot tree are the message
    // thread's).
    struct StateExtras
    {
        juce::String presetName, lastPresetFolder;
        bool outLock = false, duckLock = false;
        int snapshotIndex = 0;
        std::shared_ptr<const juce::XmlElement> snapshots;  // the snapshot element as a state holds it
    };

    // A state read and judged (locks, old versions), ready to be applied.
    struct LoadedState
    {
        bool isState = false;                      // our tag; anything else only starts the load guard (and sets the locks)
        StateExtras extras;
        bool takesSnapshots = false;               // else the snapshots stay
        std::vector<std::optional<float>> values;  // normalised, by index; none: kept by a lock
        bool setsLocks = false;                    // a host restore takes the state's locks
    };

    LoadedState readState (const juce::XmlElement* xml, bool keepOutput, bool keepDucker) const;
    void applyLoadedState (const LoadedState& state, StepStart start);
    void writeState (juce::XmlElement& xml, const StateExtras& extras) const;
    StateExtras extrasOfModel (bool withSnapshots) const;

    // A host thread's restore while the message thread does not answer: the
    // parameters (and so the sound) take the state at once, the rest waits
    // for the message thread as the pending restore.
    void restoreOffMessageThread (const juce::XmlElement& xml);
    void restoreOnMessageThread (const juce::XmlElement* xml, bool takeLocks);
    // Applies that pending restore, if it is not applied yet. Message thread only.
    void applyPendingRestore();
    // A host thread's save while the message thread does not answer.
    juce::XmlElement stateOffMessageThread();

    // The extras as a host thread may see them: the message thread's, or the
    // pending restore's while there is one.
    void publishStateExtras (bool snapshotsChangedToo);
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { snapshotsChanged = true; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { snapshotsChanged = true; }
    void valueTreeRedirected (juce::ValueTree&) override;

    // A host thread's restore, from before it writes the first parameter: its
    // number and the values the parameters had then, the user's last edit and
    // automation included, which the tree may not have taken in yet.
    struct RestoreStart
    {
        juce::uint32 number = 0;
        std::vector<float> before;   // plain values, by index
    };

    juce::CriticalSection hostStateLock;                 // guards the six below
    StateExtras hostStateExtras;
    std::shared_ptr<const LoadedState> pendingRestore;
    juce::uint32 pendingRestoreNumber = 0;               // the restore pending (or last pending)
    std::shared_ptr<const RestoreStart> restoreStart;    // the latest restore off the message thread
    bool restoreWriting = false;                         // its parameters are being written
    juce::uint32 restoreWithOpenStep = 0;                // the latest whose step the message thread opened
    std::atomic<juce::uint32> latestRestoreNumber { 0 }; // restoreStart's number, read without the lock

    // The tree's flush may run while a restore writes the parameters or
    // before it is applied, and takes in whatever the parameters hold. The
    // first thing on the message thread that meets an unopened restore (a
    // flush's first change, the restore's hand-over, a load or a group's
    // close) records the user's values from before the restore as the user's
    // step and opens the restore's own step, which takes in the tree's
    // changes while it is the last action. Message thread.
    void openRestoreStep (int changedIndex = -1, float treeValueBeforeChange = 0.0f);
    bool isRestoreBeingWritten() const;
    class ParameterTreeStep;

    // The parameters' children of the tree by index, and the values the tree
    // holds (kept by the tree's listener, so that a change's value before it
    // is known); the count of the tree's parameter changes. Message thread.
    std::vector<juce::ValueTree> parameterTrees;
    std::vector<float> treeValues;
    juce::uint32 parameterTreeChanges = 0;
    void takeParameterTrees();
    juce::CriticalSection offThreadRestoreLock;          // one host thread's restore or save at a time
    bool snapshotsChanged = false;                       // message thread

    // Hands work to the message thread and waits for it. False when the
    // message thread did not take it up in time (then it never runs).
    bool runOnMessageThread (const std::function<void()>& work);
    void startTimerOnMessageThread (int timerID, int intervalMs);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Qvecho3AudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qvecho3AudioProcessor)
};
