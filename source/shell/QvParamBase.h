#pragma once

#include "shell/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

// Holder of the two snapshots and of the range maximum of every parameter
// index, by which normalised and plain values are converted.
class QvAB_CompareHandler
{
public:
    QvAB_CompareHandler();
    virtual ~QvAB_CompareHandler() = default;

    juce::Value snapshotIndex;
    juce::ValueTree snapshotTree;
    juce::HashMap<int, float> rangeMaxByIndex;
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

    // Sets the parameter at index to a normalised value through the parameter
    // tree (and so through the undo manager). Indices outside the table are ignored.
    void setParameterByIndex (int index, float normalisedValue);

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
};

// Per-user settings and the preset bookkeeping the editor shows.
class PluginSettingState
{
public:
    PluginSettingState();
    virtual ~PluginSettingState() = default;

    juce::String lastPresetFolder;
    juce::String lastSaveFolder;
    juce::Value presetName;
    juce::Value presetLocation;
    int windowWidth = 824, windowHeight = 516;
    const int defaultWindowWidth = 824, defaultWindowHeight = 516;
};
