// Loads a built plug-in bundle the way a host does (through JUCE's own VST3 or
// LV2 hosting, never by linking the plug-in code) and drives it through a
// host's ordinary life: instantiate, inspect, prepare, process, save and
// restore state. A fault in the format wrappers, the bundle layout or the
// exported metadata only shows up this way.
//
// Usage: qvecho3_hostcheck load|state|modulation vst3 <path to .vst3 bundle>
//        qvecho3_hostcheck load|state|modulation lv2  <path to .lv2 bundle> <plug-in URI>
// "load" covers everything but whether parameter values survive a state
// round trip, which "state" checks, and whether the host's transport reaches
// the modulation sequencers, which "modulation" checks.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int expectedParameters = 269;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int secondsToProcess = 3;

struct CheckFailed
{
    juce::String message;
};

void require (bool condition, const juce::String& message)
{
    if (! condition)
        throw CheckFailed { message };
}

struct LoadedFormat
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

LoadedFormat findPlugin (const juce::String& formatName, const juce::StringArray& args)
{
    LoadedFormat loaded;
    juce::OwnedArray<juce::PluginDescription> found;

    if (formatName == "vst3")
    {
        const juce::File bundle (args[0]);
        require (bundle.isDirectory(), "no VST3 bundle at " + bundle.getFullPathName());
        loaded.format = std::make_unique<juce::VST3PluginFormat>();
        loaded.format->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else if (formatName == "lv2")
    {
        const juce::File bundle (args[0]);
        require (bundle.isDirectory(), "no LV2 bundle at " + bundle.getFullPathName());
        require (bundle.getChildFile ("manifest.ttl").existsAsFile(), "the LV2 bundle has no manifest.ttl");
        loaded.format = std::make_unique<juce::LV2PluginFormat>();
        // lilv discovers bundles by folder, so the folder holding the bundle
        // is what goes on the search path; the plug-in is then named by URI.
        loaded.format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                              false, false);
        loaded.format->findAllTypesForFile (found, args[1]);
    }
    else
    {
        throw CheckFailed { "unknown format '" + formatName + "'" };
    }

    require (found.size() == 1, "expected one plug-in in the bundle, the host found " + juce::String (found.size()));
    loaded.description = *found[0];
    return loaded;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (LoadedFormat& loaded)
{
    juce::String error;
    auto instance = loaded.format->createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);
    require (instance != nullptr, "instantiation failed: " + error);
    return instance;
}

// The format wrappers add a bypass of their own (VST3's bypass parameter,
// LV2's enabled port), which the host lists with the plug-in's parameters.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            result.add (p);
    return result;
}

void checkShape (juce::AudioPluginInstance& instance)
{
    const auto params = pluginParameters (instance);
    require (params.size() == expectedParameters,
             "expected " + juce::String (expectedParameters) + " parameters, the host sees " + juce::String (params.size())
                 + " (bypass " + (instance.getBypassParameter() != nullptr ? "present" : "absent") + ")");

    require (instance.getTotalNumInputChannels() == 2 && instance.getTotalNumOutputChannels() == 2,
             "expected stereo in and out, the host sees " + juce::String (instance.getTotalNumInputChannels()) + " in / "
                 + juce::String (instance.getTotalNumOutputChannels()) + " out");
}

// An impulse followed by low-level noise: the impulse exposes delay lines,
// the noise keeps every stage busy for the whole run.
void fillInput (juce::AudioBuffer<float>& buffer, juce::int64 startSample, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (startSample + i == 0) ? 1.0f : (random.nextFloat() * 2.0f - 1.0f) * 0.1f;
    }
}

float processAndCheck (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1234);
    float peak = 0.0f;

    const auto totalSamples = (juce::int64) (secondsToProcess * sampleRate);
    for (juce::int64 pos = 0; pos < totalSamples; pos += blockSize)
    {
        fillInput (buffer, pos, random);
        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (ch, i);
                require (std::isfinite (s), "non-finite output at sample " + juce::String (pos + i) + ", channel " + juce::String (ch));
                peak = std::max (peak, std::abs (s));
            }
    }

    // Finite but runaway output (feedback blowing up) is a fault as well.
    require (peak < 100.0f, "output peak " + juce::String (peak) + " is far louder than the input");
    return peak;
}

std::unique_ptr<juce::AudioPluginInstance> prepared (LoadedFormat& loaded)
{
    auto instance = instantiate (loaded);
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

void checkLoadProcessAndStateTransfer (LoadedFormat& loaded)
{
    auto instance = instantiate (loaded);
    std::cout << "loaded " << loaded.description.name << " (" << loaded.description.pluginFormatName << ")\n";

    instance->enableAllBuses();
    checkShape (*instance);

    instance->prepareToPlay (sampleRate, blockSize);
    require (processAndCheck (*instance) > 1.0e-4f,
             "output is silent although the default settings pass the input through");

    // A second live instance must accept the first one's state, whatever the
    // wrapper packs into it, and still process cleanly afterwards.
    const auto state = saveState (*instance);
    require (state.getSize() > 0, "getStateInformation returned no data");

    auto second = prepared (loaded);
    second->setStateInformation (state.getData(), (int) state.getSize());
    processAndCheck (*second);

    second->releaseResources();
    instance->releaseResources();
}

// With the default patch the plug-in is an echo: after its time glide has
// settled, an impulse returns once after the default delay time
// (e^(ln 10 * (0.5 - 1)) s) and nothing is heard in between.
void checkDefaultEcho (LoadedFormat& loaded)
{
    auto instance = prepared (loaded);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const int settleBlocks = (int) (3.0 * sampleRate) / blockSize;
    for (int b = 0; b < settleBlocks; ++b)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }

    const int expectedEcho = (int) std::lround (std::exp (2.3025851 * -0.5) * sampleRate);
    const int total = expectedEcho + 2 * blockSize;
    std::vector<float> left;
    left.reserve ((size_t) total);

    for (int pos = 0; pos < total; pos += blockSize)
    {
        buffer.clear();
        if (pos == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        instance->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    int loudest = 1;
    for (int i = 1; i < total; ++i)
        if (std::abs (left[(size_t) i]) > std::abs (left[(size_t) loudest]))
            loudest = i;

    require (std::abs (loudest - expectedEcho) <= 2,
             "first echo at sample " + juce::String (loudest) + ", expected " + juce::String (expectedEcho));
    require (std::abs (left[(size_t) loudest]) > 0.05f, "the echo is too quiet: " + juce::String (left[(size_t) loudest]));

    for (int i = 8; i < expectedEcho - 8; ++i)
        require (std::abs (left[(size_t) i]) < 1.0e-3f, "output before the first echo at sample " + juce::String (i));

    instance->releaseResources();
}

void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// Formats that deliver parameter changes through the audio ports or through
// the message thread need a block and a turn of the message loop to settle.
void settle (juce::AudioPluginInstance& instance)
{
    runOneBlock (instance);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    runOneBlock (instance);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Some display names end in a space, which not every format keeps.
    for (auto* p : pluginParameters (instance))
        if (p->getName (128).trimEnd() == name)
            return p;
    throw CheckFailed { "the host sees no parameter named '" + name + "'" };
}

void checkParameterRoundTrip (LoadedFormat& loaded)
{
    // Continuous parameters over 0..1, so any normalised value is exact in
    // every format, whatever step information the format carries.
    const std::pair<const char*, float> changes[] = { { "Input Drive", 0.23f }, { "Input HP", 0.61f }, { "Simple Time", 0.87f } };

    auto source = prepared (loaded);
    for (const auto& [name, value] : changes)
        parameterNamed (*source, name)->setValueNotifyingHost (value);
    settle (*source);
    const auto state = saveState (*source);

    auto target = prepared (loaded);
    settle (*target);
    if (saveState (*target) == state)
        throw CheckFailed { "the saved state does not depend on the parameters" };

    target->setStateInformation (state.getData(), (int) state.getSize());
    settle (*target);

    for (const auto& [name, value] : changes)
    {
        const float restored = parameterNamed (*target, name)->getValue();
        require (std::abs (restored - value) < 1.0e-4f,
                 "parameter '" + juce::String (name) + "' restored as " + juce::String (restored) + ", saved as " + juce::String (value));
    }

    target->releaseResources();
    source->releaseResources();
}
// A host transport playing at 120 BPM from the start of the song.
struct PlayingTransport : juce::AudioPlayHead
{
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        const double ppq = (double) samplePosition / sampleRate * 2.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
        return info;
    }
};

// A two-step sequencer (on, off, a quarter note each) on the wet level, with
// the wet level itself at 0: the echoes of steady noise sound on every
// even beat of the host's song and are silent on every odd one.
void checkStepSequencerOnWetLevel (LoadedFormat& loaded)
{
    auto instance = prepared (loaded);
    PlayingTransport transport;
    instance->setPlayHead (&transport);

    const std::pair<const char*, float> normalised[] = {
        { "Output Dry", 0.0f }, { "Output Wet", 0.0f }, { "Output Wet Mod1", 1.0f },
        { "Mod1 Type", 2.0f / 5.0f }, { "Mod1 Smooth", 0.0f },
        { "Step SEQ1 Speed", 13.0f / 19.0f }, { "Step SEQ1 Size", 0.0f },
        { "Step SEQ1 Step1", 1.0f }, { "Step SEQ1 Step2", 0.0f },
    };
    for (const auto& [name, value] : normalised)
        parameterNamed (*instance, name)->setValueNotifyingHost (value);
    settle (*instance);

    const int beat = (int) (sampleRate / 2.0);
    const int total = 8 * beat;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (99);
    std::vector<float> left;
    left.reserve ((size_t) total);

    for (transport.samplePosition = 0; transport.samplePosition < total; transport.samplePosition += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.1f);
        instance->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    // Away from the step edges, where the smoothing glides.
    auto rmsOfBeat = [&] (int k)
    {
        double sum = 0.0;
        const int from = k * beat + beat / 6, to = (k + 1) * beat - beat / 24;
        for (int i = from; i < to; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i];
        return std::sqrt (sum / (to - from));
    };

    for (int k = 1; k < 7; k += 2)
    {
        const double on = rmsOfBeat (k + 1), off = rmsOfBeat (k);
        require (on > 0.005, "the echo is missing on beat " + juce::String (k + 1) + " (rms " + juce::String (on) + ")");
        require (off < on * 0.01, "the wet level does not follow the sequencer on beat " + juce::String (k)
                                      + ": rms " + juce::String (off) + " against " + juce::String (on));
    }

    instance->releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto check = args[0];
    const auto formatName = args[1];
    const int needed = formatName == "lv2" ? 4 : 3;
    if ((check != "load" && check != "state" && check != "modulation") || args.size() != needed)
    {
        std::cerr << "usage: qvecho3_hostcheck load|state|modulation vst3 <bundle.vst3>\n"
                     "       qvecho3_hostcheck load|state|modulation lv2 <bundle.lv2> <uri>\n";
        return 2;
    }

    try
    {
        auto loaded = findPlugin (formatName, juce::StringArray (args.begin() + 2, args.size() - 2));
        if (check == "load")
        {
            checkLoadProcessAndStateTransfer (loaded);
            checkDefaultEcho (loaded);
        }
        else if (check == "state")
            checkParameterRoundTrip (loaded);
        else
            checkStepSequencerOnWetLevel (loaded);
    }
    catch (const CheckFailed& failure)
    {
        std::cerr << "FAIL (" << formatName << "): " << failure.message << "\n";
        return 1;
    }

    std::cout << "OK (" << check << ", " << formatName << ")\n";
    return 0;
}
