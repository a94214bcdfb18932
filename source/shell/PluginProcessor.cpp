#include "shell/PluginProcessor.h"
#include "engine/QvParamMailbox.h"

#include "gui/PluginEditor.h"
#include "engine/QvTailLength.h"

#include <algorithm>

namespace
{
constexpr int undoGroupQuietMs = 50;
constexpr int changeWatchIntervalMs = 10;

// The undo step that names a saved state.
const juce::String savedNameStepName ("Saved preset name");
} // namespace

Qvecho3AudioProcessor::Qvecho3AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    undoManager = std::make_unique<juce::UndoManager> (30000, 30);

    parameterTable = std::make_unique<ParameterTable>();
    parameterTable->build();

    randomGenerator.setSeedRandomly();
    paramLoadBusy = false;
    outLock = false;
    duckLock = false;

    for (const char* group : { "rnd1_in", "rnd1_ducker", "rnd1_delay", "rnd1_filt", "rnd1_mod1", "rnd1_mod2",
                               "rnd1_fx1", "rnd1_fx2", "rnd1_delayfb", "rnd1_delayout", "rnd1_modknob", "rnd1_fxtype" })
        randomizerGroups.set (group, true);

    engine = std::make_unique<QvEcho3_MainEngine>();
    engine->updateSampleRate();
    engine->initialise();
    displays = std::make_unique<QvEngineDisplays> (*engine);
    displays->start();

    bypassRamp.reset (22);
    bypassRamp.setTargetValue (1.0f);
    bypassDelayRing.setSize (2, Limiter2::ringSize);
    bypassDelayRing.clear();
    delayedInput.setSize (2, QvControlClock::tickLength);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const auto& name = parameterTable->displayNames[i];
        const auto& range = parameterTable->ranges[i];

        // Hosts show and take every parameter as its normalised value with two
        // decimals ("0.80", "0.37", "1.00"), stepped ones included, as users
        // of earlier versions know them.
        auto toText = [range] (float plain, int maximumLength)
        {
            const juce::String text (range.convertTo0to1 (plain), 2);
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
        auto fromText = [range] (const juce::String& text)
        {
            return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, text.getFloatValue()));
        };

        layout.add (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            juce::ParameterID { parameterTable->identifiers[i], 1 }, name, range, parameterTable->defaults[i],
            juce::AudioProcessorValueTreeStateParameterAttributes()
                .withLabel (name)
                .withStringFromValueFunction (toText)
                .withValueFromStringFunction (fromText)));
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, undoManager.get(),
                                                                           juce::Identifier ("QV-ECHO3"),
                                                                           std::move (layout));

    engine->setParameterIdentifiers (juce::StringArray (parameterTable->identifiers.getRawDataPointer(),
                                                        parameterTable->identifiers.size()));

    // Every stage starts from every parameter's default, in table order.
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const auto& id = parameterTable->identifiers[i];
        valueTreeState->addParameterListener (id, this);
        paramIdList.add (id);
        parameterChanged (id, parameterTable->defaults[i]);
    }

    snapshotTree = juce::ValueTree ("snapshot");
    for (const char* child : { "snap_a", "snap_b" })
        snapshotTree.appendChild (juce::ValueTree (child), nullptr);
    resetSnapshots();
    snapshotTree.addListener (this);
    valueTreeState->state.addListener (this);
    takeParameterTrees();

    startTimer (changeWatchTimer, changeWatchIntervalMs);

    loadSettings();
    publishStateExtras (true);

    // Host threads take references to hand work over; the first one made
    // here means they only ever read the shared part.
    juce::WeakReference<Qvecho3AudioProcessor> firstReference (this);
}

Qvecho3AudioProcessor::~Qvecho3AudioProcessor()
{
    // Until the last part is gone, no callback on the message thread reads it.
    holdMessageThread();

    for (int id : { undoTransactionTimer, loadGuardTimer, fxRefreshTimer, changeWatchTimer })
        stopTimer (id);

    for (const auto& id : paramIdList)
        valueTreeState->removeParameterListener (id, this);
    snapshotTree.removeListener (this);
    valueTreeState->state.removeListener (this);

    displays.reset();
    engine.reset();
}

bool Qvecho3AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 2 && layouts.getMainOutputChannels() == 2;
}

void Qvecho3AudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    bypassRamp.setTargetValue (outputBypassRequest.load() ? 0.0f : 1.0f);
    bypassRamp.reset (sampleRate, QvControlClock::amountGlide);
    bypassGainFrom = bypassGainTo = bypassRamp.getTargetValue();
    bypassTickPosition = 0;

    // Sized once in the constructor; this only makes sure of it.
    bypassDelayRing.setSize (2, Limiter2::ringSize);
    bypassDelayRing.clear();
    bypassDelayWrite = 0;
    delayedInput.setSize (2, QvControlClock::tickLength);

    engine->prepareToPlay (sampleRate, samplesPerBlock);
    updateLatency();
}

double Qvecho3AudioProcessor::getTailLengthSeconds() const
{
    // JUCE 7.0.5 has no change notice for a tail (ChangeDetails carries
    // latency, parameter info, program and state only): the VST3 wrapper asks
    // for it at each getTailSamples, so a fresh answer here is what hosts see.
    // A latency notice in its stead would make hosts restart the plug-in,
    // which empties the echoes.
    const auto loopNow = engine->getDelayStage().getLoopState();
    auto& modulation = engine->getModulationStage();
    const QvModSourceRange sourcesNow[] = { modulation.getSourceRange (0), modulation.getSourceRange (1) };
    return qvTailSeconds ([this] (const char* id) { return plainValueOf (id); }, engine->getDelayStage().getTempo(),
                          getSampleRate(), &tailRuns, &loopNow, sourcesNow, engine->getInputStage().getGainHeard());
}

float Qvecho3AudioProcessor::plainValueOf (const char* id) const
{
    const auto* raw = valueTreeState->getRawParameterValue (id);
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
}

void Qvecho3AudioProcessor::updateLatency()
{
    // Hosts take a latency change from the message thread (or from
    // prepareToPlay) only; a change from the audio thread is not safe in all
    // of them.
    if (const int wanted = engine->getLatencySamplesWanted(); wanted != getLatencySamples())
    {
        setLatencySamples (wanted);
        reportedLatency.store (wanted);
    }
}

void Qvecho3AudioProcessor::requestRestart() noexcept
{
    bypassLineClearRequested.store (true, std::memory_order_release);
    engine->requestRestart();
}

void Qvecho3AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, false);
}

void Qvecho3AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, true);
}

void Qvecho3AudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples == 0 || buffer.getNumChannels() < 2)
        return;

    // The host's play head is only valid during this callback; the engine and
    // its stages read it nowhere else, so it is handed on only when it changes.
    if (auto* hostPlayHead = getPlayHead(); hostPlayHead != engine->getPlayHead())
        engine->setPlayHead (hostPlayHead);

    if (takeRaisedFlag (bypassLineClearRequested))
        bypassDelayRing.clear();

    constexpr int tickLength = QvControlClock::tickLength;
    const bool bypassWanted = hostBypassed || outputBypassRequest.load();

    // Playing with no fade under way or asked for: the whole block at once.
    if (! bypassWanted && bypassGainFrom == 1.0f && bypassGainTo == 1.0f)
    {
        if (reportedLatency.load (std::memory_order_relaxed) > 0)
            delayInput (buffer, numSamples, false);
        engine->process (buffer, midi, numSamples);
        bypassTickPosition = (bypassTickPosition + numSamples) % tickLength;
        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        if (bypassTickPosition == 0)
        {
            bypassRamp.setTargetValue (bypassWanted ? 0.0f : 1.0f);
            bypassGainFrom = bypassGainTo;
            bypassGainTo = bypassRamp.getNextValue();
        }

        const int length = juce::jmin (tickLength - bypassTickPosition, numSamples - offset);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, offset, length);
        processFadingPart (part, midi, length, offset);

        bypassTickPosition = (bypassTickPosition + length) % tickLength;
        offset += length;
    }
}

void Qvecho3AudioProcessor::delayInput (const juce::AudioBuffer<float>& input, int numSamples, bool keepOutput)
{
    const int latency = reportedLatency.load (std::memory_order_relaxed);
    const int mask = bypassDelayRing.getNumSamples() - 1;
    const int latencyHeld = juce::jlimit (0, mask, latency);

    int write = bypassDelayWrite;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* ring = bypassDelayRing.getWritePointer (ch);
        float* out = delayedInput.getWritePointer (ch);
        write = bypassDelayWrite;

        if (! keepOutput)
        {
            for (int i = 0; i < numSamples; ++i, write = (write + 1) & mask)
                ring[write] = in[i];
        }
        else
        {
            for (int i = 0; i < numSamples; ++i, write = (write + 1) & mask)
            {
                ring[write] = in[i];
                out[i] = ring[(write - latencyHeld) & mask];
            }
        }
    }
    bypassDelayWrite = write;
}

void Qvecho3AudioProcessor::processFadingPart (juce::AudioBuffer<float>& part, juce::MidiBuffer& midi, int numSamples,
                                               int offsetInBlock)
{
    // The input as the bypassed path passes it: delayed by the latency the
    // host was told, so a bypassed track stays in line with its neighbours.
    if (reportedLatency.load (std::memory_order_relaxed) > 0)
        delayInput (part, numSamples, true);
    else
        for (int ch = 0; ch < 2; ++ch)
            delayedInput.copyFrom (ch, 0, part, ch, 0, numSamples);

    const float from = bypassGainFrom, to = bypassGainTo;
    if (from == 0.0f && to == 0.0f)
    {
        // Bypassed: the engine rests.
        for (int ch = 0; ch < 2; ++ch)
            part.copyFrom (ch, 0, delayedInput, ch, 0, numSamples);
        engine->skipSamples (numSamples);
        return;
    }

    engine->setHostBlockOffset (offsetInBlock);
    engine->process (part, midi, numSamples);
    if (from == 1.0f && to == 1.0f)
        return;

    // The gain moves linearly across the tick, from the previous tick's value
    // to this one's, reaching it on the tick's last sample.
    const float step = (to - from) / (float) QvControlClock::tickLength;
    const int start = bypassTickPosition + 1;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* out = part.getWritePointer (ch);
        const float* dry = delayedInput.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = from + (float) (start + i) * step;
            out[i] = dry[i] + g * (out[i] - dry[i]);
        }
    }
}

void Qvecho3AudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    engine->parameterChanged (parameterID, newValue);

    if (parameterID == "output_bypass")
        outputBypassRequest.store (newValue > 0.5f);

    // Automation may arrive on the audio thread: then the change watch timer
    // reports the latency within 10 ms instead.
    if (parameterID == "output_limit" && juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();

    parameterChangeStamp.fetch_add (1, std::memory_order_relaxed);
}

void Qvecho3AudioProcessor::closeUndoGroupIfQuiet()
{
    const auto stamp = parameterChangeStamp.load (std::memory_order_relaxed);
    if (stamp != lastSeenChangeStamp)
    {
        lastSeenChangeStamp = stamp;
        startTimer (undoTransactionTimer, undoGroupQuietMs);
    }
}

void Qvecho3AudioProcessor::timerCallback (int timerID)
{
    switch (timerID)
    {
        case changeWatchTimer:
            closeUndoGroupIfQuiet();
            updateLatency();
            publishStateExtras (false);
            tailRuns.refresh ([this] (const char* id) { return plainValueOf (id); }, engine->getDelayStage().getTempo(), getSampleRate(),
                              engine->getInputStage().getGainHeard());
            break;

        case undoTransactionTimer:
            // A change may have arrived since the watch last looked.
            if (parameterChangeStamp.load (std::memory_order_relaxed) != lastSeenChangeStamp)
            {
                closeUndoGroupIfQuiet();
                break;
            }
            // A host's restore being written keeps its step open until all
            // of it can join.
            if (isRestoreBeingWritten())
                break;
            stopTimer (undoTransactionTimer);
            // A restore the host made meanwhile is applied into the step its
            // values opened, before that step is closed.
            applyPendingRestore();
            // The tree turns the burst's changes into undo actions only when
            // it flushes; closed before that, the group would hand them to
            // whatever step comes next.
            flushParameterTree();
            undoManager->beginNewTransaction();
            ++closedUndoGroups;
            break;

        case loadGuardTimer:
            stateLoadGuard = false;
            stopTimer (loadGuardTimer);
            break;

        case fxRefreshTimer:
        {
            stopTimer (fxRefreshTimer);
            for (const char* slot : { "fxslot1_", "fxslot2_" })
            {
                const juce::String prefix (slot);
                if (valueTreeState->getRawParameterValue (prefix + "fxtype")->load() == 0.0f)
                    continue;

                for (const char* suffix : { "knob1", "button1", "knob2", "button2", "knob3", "button3", "knob4", "button4", "knob5" })
                {
                    const auto id = prefix + suffix;
                    parameterChanged (id, valueTreeState->getRawParameterValue (id)->load());
                }
            }
            paramLoadBusy = false;
            break;
        }

        default:
            break;
    }
}

bool Qvecho3AudioProcessor::undo()
{
    applyPendingRestore();
    bool undone = false;
    withHostGestures ([&] { undone = undoWithSavedNames(); });
    return undone;
}

bool Qvecho3AudioProcessor::redo()
{
    applyPendingRestore();
    bool redone = false;
    withHostGestures ([&] { redone = redoWithSavedNames(); });
    return redone;
}

bool Qvecho3AudioProcessor::undoWithSavedNames()
{
    // A name alone changes no sound: with only saved names behind, the state
    // saved is where the history begins.
    const auto behind = undoManager->getUndoDescriptions();
    if (std::all_of (behind.begin(), behind.end(), [] (const juce::String& step) { return step == savedNameStepName; }))
        return false;

    while (undoManager->getUndoDescription() == savedNameStepName)
        undoManager->undo();
    return undoManager->undo();
}

bool Qvecho3AudioProcessor::redoWithSavedNames()
{
    if (! undoManager->redo())
        return false;
    while (undoManager->getRedoDescription() == savedNameStepName)
        undoManager->redo();
    return true;
}

void Qvecho3AudioProcessor::nameSavedState (const juce::String& name, const juce::String& file)
{
    // The edits not yet closed into a step belong to the state saved, so
    // they close first and an Undo takes them back with the name.
    asOneUndoStep ([&]
    {
        undoManager->beginNewTransaction (savedNameStepName);
        setCurrentPreset (name, file, undoManager.get());
    });
}

bool Qvecho3AudioProcessor::switchSnapshotAsUser (int toB)
{
    if (stateLoadGuard)
        return false;

    switchSnapshot (toB);
    startTimer (loadGuardTimer, snapshotGuardMs);
    return true;
}

void Qvecho3AudioProcessor::randomizeAsUser (bool resetToDefaults)
{
    paramLoadBusy = true;
    randomize (resetToDefaults);
    startTimer (fxRefreshTimer, fxRefreshDelayMs);
}

void Qvecho3AudioProcessor::initializeAll()
{
    asOneUserStep ([&]
    {
        writeInitialValues();
        setCurrentPreset ("init*", {}, undoManager.get());
    });
}

juce::AudioProcessorEditor* Qvecho3AudioProcessor::createEditor()
{
    return new Qvecho3AudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Qvecho3AudioProcessor();
}
