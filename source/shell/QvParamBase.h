#pragma once

#include "shell/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Holder of the two snapshots and of the range maximum of every parameter
// index, by which normalised and plain values are converted.
class QvAB_CompareHandler
{
public:
    QvAB_CompareHandler();
    virtual ~QvAB_CompareHandler() = default;

    // Stores the live parameters into the snapshot that is left and loads the
    // other one (B when toB is not 0). Ignores both load locks.
    virtual void switchSnapshot (int toB) = 0;
    // Makes the inactive snapshot equal to the live parameters.
    virtual void copySnapshotToOther() = 0;
    // Puts both snapshots back to the parameter defaults; the live parameters stay.
    virtual void resetSnapshots() = 0;

    juce::Value snapshotIndex;
    juce::ValueTree snapshotTree;
};

// The parameter model the processor is built on: the parameter tree, the
// undo manager, the parameter table and the load/randomizer flags.
class QvParamBase : public juce::MultiTimer,
                    public juce::AudioProcessorValueTreeState::Listener,
                    public QvAB_CompareHandler
{
public:
    QvParamBase();
    ~QvParamBase() override;

    void timerCallback (int) override {}

    void switchSnapshot (int toB) override;
    void copySnapshotToOther() override;
    void resetSnapshots() override;

    // Gives the parameters of the enabled randomizer groups new random values,
    // or their defaults, touching only what is selected (delay engine, filter
    // type, generators, effects). One undo step of its own.
    void randomize (bool resetToDefaults);
    void randomizeModSource (bool resetToDefaults, int source);
    void randomizeFxSlot (bool resetToDefaults, int slot);

    // Sets the parameter at index to a normalised value through the parameter
    // tree (and so through the undo manager). Indices outside the table are ignored.
    void setParameterByIndex (int index, float normalisedValue);

    // The plain value a parameter ends up with when it is set to plainValue
    // (snapped to its steps and passed through its normalisation).
    static float takenPlainValue (const juce::RangedAudioParameter& parameter, float plainValue);

    // The parameter tree learns of host automation only when its timer
    // flushes; until then a tree value that the parameter has left would
    // swallow a write of that same value. Call before a batch of writes.
    void flushParameterTree();

    // Where a batch's undo step begins.
    enum class StepStart
    {
        afterTheLastStep,      // changes the tree has not yet taken in go to the step before
        withUnflushedChanges,  // those changes are the batch's own, set on the parameters beforehand
        inTheOpenStep          // the step open now already holds the batch's first changes
    };

    // Runs a batch of writes as one undo step, and the switch values the
    // parameters snap to after the batch go into the batch's step.
    void asOneUndoStep (const std::function<void()>& writes, StepStart start = StepStart::afterTheLastStep);

    // Takes in a loaded state's snapshots (when the tree is valid) and shown
    // index, in the open undo step, so that an Undo of the load brings the
    // previous ones back with the parameters.
    void takeLoadedSnapshots (const juce::ValueTree& loadedSnapshots, int loadedIndex);

    // Runs changes the user made in one go (Randomize, Undo, a switch, a
    // preset) so that the host sees each parameter that changes inside a
    // gesture of its own, as it sees a control's edit: hosts recording in
    // touch or latch mode take only values that come inside one. A host's own
    // restore does not come through here. Calls made inside add no gestures.
    void withHostGestures (const std::function<void()>& changes);
    // An action the user takes on many parameters at once: one undo step,
    // each change inside a gesture.
    void asOneUserStep (const std::function<void()>& writes);

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<juce::UndoManager> undoManager;
    std::unique_ptr<ParameterTable> parameterTable;
    juce::StringArray paramIdList;
    juce::Random randomGenerator;
    std::atomic<bool> stateLoadGuard { false };
    juce::Value paramLoadBusy;
    juce::HashMap<juce::String, bool> randomizerGroups;
    juce::Value outLock;
    juce::Value duckLock;

    // When set, every randomize call seeds with this instead of a fresh seed,
    // so that a call can be repeated.
    std::optional<juce::int64> fixedRandomSeed;

protected:
    // Every parameter at its default and both snapshots reset, A shown, in
    // the undo step that is open.
    void writeInitialValues();

private:
    float liveValue (int index) const;
    void randomizeBlock (bool resetToDefaults, QvRandomBlock block, int selection, bool gateModAmounts);
    int selectionOf (const char* selector) const;
    bool isGroupOn (const juce::String& group) const;
    juce::ValueTree defaultSnapshotTree() const;

    int hostGestureDepth = 0;
};

// Per-user settings and the preset bookkeeping the editor shows. The preset
// folder and the editor size live in one small XML file per user, shared by
// every instance; each save writes all of them, so the last instance to save
// decides.
class PluginSettingState
{
public:
    PluginSettingState();
    virtual ~PluginSettingState() = default;

    // The settings file, created with the defaults when it is missing.
    juce::File loadOrCreateSettingsFile();
    // Writes presetLocation and the window size into the settings file,
    // keeping any other attributes it holds. False when the file was not
    // written (the values in memory stay as they are).
    bool saveSettings();
    // A changed width stores both values and saves them; the same width with
    // another height does nothing. False when the file was not written (the
    // size in memory is the new one all the same).
    bool setWindowSize (int width, int height);
    // The preset name shown and the file Save writes to, as one action of
    // the undo step that is open (when there is an undo manager), so that an
    // Undo of a preset load or an Initialize brings back the preset they
    // replaced and Save does not write over the one loaded.
    void setCurrentPreset (const juce::String& name, const juce::String& file, juce::UndoManager*);
    // Takes the preset folder and the window size from the settings file; the
    // processor calls it last in its construction.
    void loadSettings();
    // The folder in presetLocation, made first when it is the default one and
    // missing: that folder is the product's own, and a new user has none. A
    // folder the user chose is never made again once it was removed. An
    // empty or relative presetLocation gives an empty File.
    juce::File preparePresetFolder() const;

    juce::String lastPresetFolder;
    juce::String lastSaveFolder;
    juce::Value presetName;
    juce::Value presetLocation;
    int windowWidth = 824, windowHeight = 516;
    const int defaultWindowWidth = 824, defaultWindowHeight = 516;

    // The editor's size limits; a stored size outside them is not taken.
    static constexpr int minWindowWidth = 412, maxWindowWidth = 8240;
    static constexpr int minWindowHeight = 258, maxWindowHeight = 5168;

    // Where this instance keeps its settings, resolved when it was built.
    const juce::File settingsFile;
    const juce::File defaultPresetFolder;

private:
    bool writeSettingsElement (const juce::XmlElement& element);
};
