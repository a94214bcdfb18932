#include "shell/PluginProcessor.h"

#include "gui/PluginEditor.h"
#include "engine/QvTailLength.h"

namespace
{
constexpr int undoGroupQuietMs = 50;
constexpr int changeWatchIntervalMs = 10;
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
    engine->startMeterTimer();

    bypassRamp.reset (22);
    bypassRamp.setTargetValue (1.0f);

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

    startTimer (changeWatchTimer, changeWatchIntervalMs);

    loadSettings();
}

Qvecho3AudioProcessor::~Qvecho3AudioProcessor()
{
    for (int id : { undoTransactionTimer, loadGuardTimer, fxRefreshTimer, changeWatchTimer })
        stopTimer (id);

    for (const auto& id : paramIdList)
        valueTreeState->removeParameterListener (id, this);

    engine.reset();
}

bool Qvecho3AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 2 && layouts.getMainOutputChannels() == 2;
}

void Qvecho3AudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    bypassRamp.setTargetValue (bypassTargetRequest.load());
    bypassRamp.reset (sampleRate, 0.0005);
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
    const auto plainValue = [this] (const char* id)
    {
        const auto* raw = valueTreeState->getRawParameterValue (id);
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
    };
    return qvTailSeconds (plainValue, engine->getDelayStage().getTempo());
}

void Qvecho3AudioProcessor::updateLatency()
{
    // Hosts take a latency change from the message thread (or from
    // prepareToPlay) only; a change from the audio thread is not safe in all
    // of them.
    if (const int wanted = engine->getLatencySamplesWanted(); wanted != getLatencySamples())
        setLatencySamples (wanted);
}

void Qvecho3AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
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

    // The flag is read before the target: whoever sets the flag has already
    // stored the target it belongs to.
    const bool fading = bypassRampActive.load();
    bypassRamp.setTargetValue (bypassTargetRequest.load());

    if (fading)
    {
        const float gain = bypassRamp.getNextValue();

        if (gain == 1.0f)
        {
            bypassRampActive.store (false);
            // A new fade-out requested meanwhile must not be lost.
            if (bypassTargetRequest.load() != 1.0f)
                bypassRampActive.store (true);
        }

        if (gain != 0.0f)
        {
            engine->process (buffer, midi, numSamples);

            if (gain != 1.0f)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, numSamples);
        }
    }
    else
    {
        engine->process (buffer, midi, numSamples);
    }
}

void Qvecho3AudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    engine->parameterChanged (parameterID, newValue);

    if (parameterID == "output_bypass")
    {
        bypassTargetRequest.store (1.0f - newValue);
        if (newValue == 1.0f)
            bypassRampActive.store (true);
    }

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
            break;

        case undoTransactionTimer:
            // A change may have arrived since the watch last looked.
            if (parameterChangeStamp.load (std::memory_order_relaxed) != lastSeenChangeStamp)
            {
                closeUndoGroupIfQuiet();
                break;
            }
            stopTimer (undoTransactionTimer);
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

juce::AudioProcessorEditor* Qvecho3AudioProcessor::createEditor()
{
    return new Qvecho3AudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Qvecho3AudioProcessor();
}
