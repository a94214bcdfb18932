// Loads a built plug-in bundle the way a host does (through JUCE's own VST3 or
// LV2 hosting, never by linking the plug-in code) and drives it through a
// host's ordinary life: instantiate, inspect, prepare, process, save and
// restore state. A fault in the format wrappers, the bundle layout or the
// exported metadata only shows up this way. The parameter table is compiled
// in for the count the host must see, never to reach the plug-in.
//
// Usage: qvecho3_hostcheck <check> vst3 <path to .vst3 bundle>
//        qvecho3_hostcheck <check> lv2  <path to .lv2 bundle> <plug-in URI>
// with <check> one of the names in knownChecks below.
// "load" covers everything but whether parameter values and snapshots survive
// a state round trip; "state" checks that. "settings" checks that the
// per-user settings file is made in $XDG_CONFIG_HOME and nowhere else, and
// that a hostile file there does not keep an instance from starting.
// "limit" checks the output limiter.
// "effects" restores a state with both effect slots set and steps the slots
// through every type while audio runs.
// "modulation" checks that the host's transport drives the sequencers.
// "editor" opens and closes the editor while audio runs and another thread
// automates the delay section, then the modulation, effect and ducker panels.
// "cycles" creates and frees the plug-in many times in a row on crowded
// cores (see checkCreateAndFreeCycles).
// "picture" opens the editor at defaults and with a restored state on the
// display and compares what the window shows with the pictures the same
// states give in process (folder in QVECHO3_REFERENCE_PICTURES); it also
// checks the default size and that opening and closing leaves the settings
// file as it was.

#include "shell/ParameterTable.h"
#include "support/EditorPictureState.h"
#include "support/MessageLoop.h"
#include "support/VirtualDisplay.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <sched.h>
#include <cstring>
#include <thread>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace
{
const int expectedParameters = ParameterTable::numParameters;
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

    // Hosts and the SDK's validator reject a published program without a name.
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        require (instance.getProgramName (i).isNotEmpty(), "program " + juce::String (i) + " has no name");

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
    runMessageLoopFor (200);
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

// Every delay engine, picked from the host, is silent until its first echo
// and then returns a finite echo at its default time: 0.316 s, M-TAP's
// first tap an eighth of that, PM's 59 ms.
void checkEveryEngineEchoes (LoadedFormat& loaded)
{
    struct Engine { int index; const char* name; double seconds; };
    const double defaultTime = std::exp (2.3025851 * -0.5);
    const Engine engines[] = {
        { 1, "DUAL", defaultTime }, { 2, "M-TAP", defaultTime / 8.0 }, { 3, "LOFI", defaultTime },
        { 4, "FORMANT", defaultTime }, { 5, "PM", 0.059 },
    };

    for (const auto& engine : engines)
    {
        auto instance = prepared (loaded);
        parameterNamed (*instance, "Delay Engine Type")->setValueNotifyingHost ((float) engine.index / 5.0f);
        settle (*instance);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < (int) (3.0 * sampleRate) / blockSize; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }

        const int expectedEcho = (int) std::floor (engine.seconds * sampleRate);
        const int total = expectedEcho + 2 * blockSize;
        std::vector<float> output;
        for (int pos = 0; pos < total; pos += blockSize)
        {
            buffer.clear();
            if (pos == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    require (std::isfinite (buffer.getSample (ch, i)), juce::String (engine.name) + ": a non-finite sample");
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        int first = 8;
        while (first < total && std::abs (output[(size_t) first]) < 1.0e-3f)
            ++first;
        require (std::abs (first - expectedEcho) <= 2,
                 juce::String (engine.name) + ": first echo at sample " + juce::String (first) + ", expected " + juce::String (expectedEcho));

        instance->releaseResources();
    }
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

// With output_limit on and the wet path muted, the output is the input held
// at the -0.29 dB ceiling and 5 ms (240 samples) late: silence until then,
// and a loud tone settles on the ceiling. The host is told of those 240
// samples as latency.
void checkLimiter (LoadedFormat& loaded)
{
    constexpr int lookAhead = 240;
    constexpr float ceiling = 0.9671637f;

    auto instance = prepared (loaded);
    parameterNamed (*instance, "Output Limit")->setValueNotifyingHost (1.0f);
    parameterNamed (*instance, "Output Wet")->setValueNotifyingHost (0.0f);
    settle (*instance);
    require (instance->getLatencySamples() == lookAhead,
             "the host sees a latency of " + juce::String (instance->getLatencySamples()) + " samples");

    // A second of silence lets the limiter release onto the ceiling.
    for (int b = 0; b < (int) sampleRate / blockSize; ++b)
        runOneBlock (*instance);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int total = (int) sampleRate;
    std::vector<float> left;
    left.reserve ((size_t) total);

    for (int pos = 0; pos < total; pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 4.0f * (float) std::cos (2.0 * 3.141592653589793 * 1000.0 * (pos + i) / sampleRate));
        instance->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    for (int i = 0; i < lookAhead; ++i)
        require (left[(size_t) i] == 0.0f, "output before the look-ahead has passed, at sample " + juce::String (i));
    require (left[(size_t) lookAhead] != 0.0f, "nothing came out after the look-ahead");

    float peak = 0.0f;
    for (int i = total / 2; i < total; ++i)
        peak = std::max (peak, std::abs (left[(size_t) i]));
    require (std::abs (peak - ceiling) < 0.002f, "a loud tone peaks at " + juce::String (peak) + ", not at the ceiling");

    instance->releaseResources();
}

// A host's state wraps the plug-in's own block ("VC2!", length, the
// "QVECHO3" element, a zero byte): VST3 as base64 inside the host's binary
// XML, LV2 as a base64 string in the saved Turtle. This finds the block in
// either and can put another one in its place.
struct PluginBlockInHostState
{
    juce::MemoryBlock hostState;
    juce::String encoded; // the base64 text that carries the block
    juce::MemoryBlock decoded;
    size_t blockStart = 0, blockSize = 0;

    static std::optional<std::pair<size_t, size_t>> findBlock (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t i = 0; i + 17 <= bytes.getSize(); ++i)
        {
            if (std::memcmp (data + i, "VC2!", 4) != 0 || std::memcmp (data + i + 8, "<QVECHO3", 8) != 0)
                continue;
            const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + i + 4);
            if (i + 9 + length <= bytes.getSize())
                return std::make_pair (i, 9 + length);
        }
        return std::nullopt;
    }

    explicit PluginBlockInHostState (const juce::MemoryBlock& state) : hostState (state)
    {
        juce::StringArray candidates;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        {
            if (auto* component = xml->getChildByName ("IComponent"))
                candidates.add (component->getAllSubText().trim());
        }
        else
        {
            candidates.addTokens (state.toString(), "\"", "");
        }

        for (const auto& candidate : candidates)
        {
            juce::MemoryBlock bytes;
            if (candidate.length() < 16 || ! bytes.fromBase64Encoding (candidate))
                continue;
            if (const auto found = findBlock (bytes))
            {
                encoded = candidate;
                decoded = bytes;
                std::tie (blockStart, blockSize) = *found;
                return;
            }
        }
        throw CheckFailed { "the host state carries no plug-in state block" };
    }

    juce::MemoryBlock block() const { return juce::MemoryBlock (static_cast<const char*> (decoded.getData()) + blockStart, blockSize); }

    juce::MemoryBlock withBlock (const juce::MemoryBlock& newBlock) const
    {
        juce::MemoryOutputStream bytes;
        bytes.write (decoded.getData(), blockStart);
        bytes << newBlock;
        bytes.write (static_cast<const char*> (decoded.getData()) + blockStart + blockSize, decoded.getSize() - blockStart - blockSize);
        const auto newEncoded = bytes.getMemoryBlock().toBase64Encoding();

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        {
            auto* component = xml->getChildByName ("IComponent");
            component->deleteAllTextElements();
            component->addTextElement (newEncoded);
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }

        const auto text = hostState.toString().replace (encoded, newEncoded);
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
};

juce::MemoryBlock pluginBlockWithText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Snapshots change only inside the editor or through a restored state, so
// the changed ones come in with a state; a second and a third instance must
// hand them back without a byte changed, in the program's own number form and
// in the form a state brought in.
void checkSnapshotRoundTrip (LoadedFormat& loaded)
{
    auto source = prepared (loaded);
    settle (*source);
    const PluginBlockInHostState sourceState (saveState (*source));

    const auto block = sourceState.block();
    auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
    require (xml != nullptr, "the plug-in's state block does not parse");
    auto* snapshot = xml->getChildByName ("snapshot");
    require (snapshot != nullptr && snapshot->getNumChildElements() == 2, "the state carries no snapshots A and B");

    juce::Random random (99);
    int n = 0;
    for (auto* snap : snapshot->getChildIterator())
        for (int i = 0; i < snap->getNumAttributes(); ++i, ++n)
            snap->setAttribute (snap->getAttributeName (i),
                                n % 3 == 0 ? juce::String ("0.25") : juce::String ((double) random.nextFloat(), 20, false));
    xml->setAttribute ("snapshot_index", 1);

    const auto changedBlock = pluginBlockWithText (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    auto second = prepared (loaded);
    const auto changedState = sourceState.withBlock (changedBlock);
    second->setStateInformation (changedState.getData(), (int) changedState.getSize());
    settle (*second);
    const auto secondState = saveState (*second);
    require (PluginBlockInHostState (secondState).block() == changedBlock,
             "the second instance did not hand the changed snapshots back byte for byte");

    auto third = prepared (loaded);
    third->setStateInformation (secondState.getData(), (int) secondState.getSize());
    settle (*third);
    require (PluginBlockInHostState (saveState (*third)).block() == changedBlock,
             "the third instance did not hand the changed snapshots back byte for byte");
}

juce::File folderFromEnvironment (const char* name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable (name, {});
    require (juce::File::isAbsolutePath (path), juce::String (name) + " must name a scratch folder for this check");
    return juce::File (path);
}

void requireNoCompanyFolderBelow (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "QV-Works", juce::File::findDirectories))
        throw CheckFailed { "settings written outside the configuration folder: " + entry.getFile().getFullPathName() };
}

// The bundles find the settings file through XDG_CONFIG_HOME, create it there
// and nowhere else, and start with a damaged file, or a folder, in its place.
void checkSettingsFile (LoadedFormat& loaded)
{
    const auto config = folderFromEnvironment ("XDG_CONFIG_HOME");
    const auto data = folderFromEnvironment ("XDG_DATA_HOME");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto settings = config.getChildFile ("QV-Works/QV-Echo3.settings");
    const auto damaged = settings.getSiblingFile ("QV-Echo3.settings.bad");

    auto requireDefaultsInFile = [&] (const juce::String& when)
    {
        const auto xml = juce::XmlDocument::parse (settings);
        require (xml != nullptr && xml->hasTagName ("QVECHO3"), when + ": no settings file at " + settings.getFullPathName());
        require (xml->getStringAttribute ("window_width") == "824" && xml->getStringAttribute ("window_height") == "516",
                 when + ": the settings file does not hold the default size");
        require (xml->getStringAttribute ("presetLocation") == data.getChildFile ("QV-Works/QV-Echo3/Presets").getFullPathName(),
                 when + ": the settings file names another preset folder: " + xml->getStringAttribute ("presetLocation"));
    };

    config.deleteRecursively();
    data.deleteRecursively();
    {
        auto instance = prepared (loaded);
        runOneBlock (*instance);
        instance->releaseResources();
    }
    requireDefaultsInFile ("first run");
    require (! data.exists(), "the first run made the data folder");
    requireNoCompanyFolderBelow (home);

    const std::pair<const char*, juce::String> hostile[] = {
        { "deep nesting", "<QVECHO3>" + juce::String::repeatedString ("<a>", 100000) },
        { "entity bomb", "<!DOCTYPE b [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><QVECHO3 presetLocation=\"&b;\"/>" },
        { "not XML", "window_width=1030" },
        { "a folder", {} },
    };

    for (const auto& [name, content] : hostile)
    {
        config.deleteRecursively();
        const bool folder = content.isEmpty();
        if (folder)
            require (settings.createDirectory().wasOk(), "cannot make a folder at the settings path");
        else
            require (settings.getParentDirectory().createDirectory().wasOk() && settings.replaceWithText (content),
                     "cannot write the hostile settings file");

        auto instance = prepared (loaded);
        processAndCheck (*instance);
        instance->releaseResources();
        instance.reset();

        if (folder)
        {
            require (settings.isDirectory() && ! damaged.exists(), juce::String (name) + ": the folder was not left alone");
        }
        else
        {
            requireDefaultsInFile (name);
            require (damaged.loadFileAsString() == content, juce::String (name) + ": the damaged file was not kept aside");
        }
    }

    requireNoCompanyFolderBelow (home);
}

//=======================================================================
// Amplitude of a sinusoid at hz in the left channel of a run (Hann window).
double toneAmplitude (const std::vector<float>& x, double hz)
{
    double re = 0.0, im = 0.0;
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / n)) * x[i];
        re += w * std::cos (juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
        im -= w * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
    }
    return 4.0 * std::sqrt (re * re + im * im) / n;
}

// One second of a 1 kHz sine after two seconds of it; the left output of the last second.
std::vector<float> sineResponse (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> left;
    const int total = (int) (3.0 * sampleRate);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (pos + i) / sampleRate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        instance.processBlock (buffer, midi);
        if (pos >= (int) (2.0 * sampleRate))
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return left;
}

// Slot 1 "Ring Mod" at Rate 0.5 (a 100 Hz carrier), slot 2 "Compressor": a
// state restored in a fresh instance sounds like the one set by hand once the
// plug-in has resent the knobs to the effects the state selected.
void checkEffectStateRestore (LoadedFormat& loaded)
{
    const std::pair<const char*, float> settings[] = {
        { "FX1 FX Type", 12.0f / 28.0f }, { "FX1 Knob1", 0.5f }, { "FX1 Knob2", 0.0f }, { "FX1 Knob3", 0.0f }, { "FX1 Knob4", 1.0f },
        { "FX2 FX Type", 20.0f / 28.0f }, { "FX2 Knob1", 0.6f }, { "FX2 Knob2", 0.7f }, { "FX2 Knob3", 0.3f },
        { "FX2 Knob4", 0.5f }, { "FX2 Knob5", 0.3f },
    };

    auto byHand = prepared (loaded);
    for (const auto& [name, value] : settings)
        parameterNamed (*byHand, name)->setValueNotifyingHost (value);
    settle (*byHand);
    const auto state = saveState (*byHand);

    auto restored = prepared (loaded);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    settle (*restored);

    const auto a = sineResponse (*byHand);
    const auto b = sineResponse (*restored);
    for (double hz : { 1000.0, 900.0, 1100.0 })
    {
        const double ampA = toneAmplitude (a, hz), ampB = toneAmplitude (b, hz);
        require (ampA > 0.01, "no line at " + juce::String (hz) + " Hz with the effects set by hand");
        require (std::abs (20.0 * std::log10 (ampB / ampA)) < 0.2,
                 "line at " + juce::String (hz) + " Hz: " + juce::String (ampB) + " restored, " + juce::String (ampA) + " set by hand");
    }
    // The carrier is the knob's 100 Hz, not the 50 Hz an effect gets before its knobs arrive.
    require (toneAmplitude (b, 950.0) < 0.1 * toneAmplitude (b, 900.0), "the restored ring modulator runs at the wrong rate");

    restored->releaseResources();
    byHand->releaseResources();
}

// Both slots step through every type, one step per block, while noise plays.
void checkEffectTypeStepping (LoadedFormat& loaded)
{
    auto instance = prepared (loaded);
    auto* type1 = parameterNamed (*instance, "FX1 FX Type");
    auto* type2 = parameterNamed (*instance, "FX2 FX Type");
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    float peak = 0.0f;

    for (int block = 0; block < 29 * 6; ++block)
    {
        type1->setValueNotifyingHost ((float) (block % 29) / 28.0f);
        type2->setValueNotifyingHost ((float) ((block * 5 + 3) % 29) / 28.0f);
        for (int k = 1; k <= 5; ++k)
            parameterNamed (*instance, "FX" + juce::String (1 + block % 2) + " Knob" + juce::String (k))
                ->setValueNotifyingHost (random.nextFloat());

        fillInput (buffer, block * blockSize, random);
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (ch, i);
                require (std::isfinite (s), "non-finite output while the effect types change, block " + juce::String (block));
                peak = std::max (peak, std::abs (s));
            }
    }
    require (peak < 100.0f, "output peak " + juce::String (peak) + " while the effect types change");
    instance->releaseResources();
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

// "fx": the Delay effect after the engine echoes the engine's echo.
namespace slotcheck
{
void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float plainValue, float maxValue = 1.0f)
{
    parameterNamed (instance, name)->setValueNotifyingHost (plainValue / maxValue);
}

// One slot's type and its five knobs, as the effect panel writes them.
void setSlot (juce::AudioPluginInstance& instance, int slot, int type, std::initializer_list<float> knobs)
{
    const juce::String prefix = "FX" + juce::String (slot) + " ";
    setParameter (instance, prefix + "FX Type", (float) type, 28.0f);
    int k = 1;
    for (float v : knobs)
        setParameter (instance, prefix + "Knob" + juce::String (k++), v);
}

std::vector<float> runImpulse (juce::AudioPluginInstance& instance, int total, juce::Random* noise = nullptr)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> left;
    for (int pos = 0; pos < total; pos += blockSize)
    {
        buffer.clear();
        if (noise != nullptr)
            fillInput (buffer, pos, *noise);
        else if (pos == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        instance.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return left;
}

// Slot 1 sits after the delay by default; with "Delay" at its defaults the
// engine's echo comes back once more, 173.2 ms later.
void checkDelayEffectEchoesTheEcho (LoadedFormat& loaded)
{
    auto instance = prepared (loaded);
    setSlot (*instance, 1, 1, { 0.5f, 0.5f, 0.0f, 0.5f, 0.5f });
    settle (*instance);
    runImpulse (*instance, (int) (3.0 * sampleRate));

    const int engineEcho = (int) std::lround (std::exp (2.3025851 * -0.5) * sampleRate);
    const int effectEcho = engineEcho + (int) std::lround (std::exp (3.5065579 * -0.5) * sampleRate);
    const auto left = runImpulse (*instance, effectEcho + 2 * blockSize);

    auto loudestNear = [&left] (int at)
    {
        int best = at - 200;
        for (int i = at - 200; i <= at + 200; ++i)
            if (std::abs (left[(size_t) i]) > std::abs (left[(size_t) best]))
                best = i;
        return best;
    };

    const int first = loudestNear (engineEcho);
    const int second = loudestNear (effectEcho);
    require (std::abs (first - engineEcho) <= 2, "engine echo at " + juce::String (first) + ", expected " + juce::String (engineEcho));
    require (std::abs (second - effectEcho) <= 2, "effect echo at " + juce::String (second) + ", expected " + juce::String (effectEcho));
    require (std::abs (left[(size_t) second]) > 0.2f * std::abs (left[(size_t) first]),
             "the effect's echo is too quiet: " + juce::String (left[(size_t) second]));
    instance->releaseResources();
}

// Both slots set, saved and restored into a fresh instance, sound as the
// same settings made by hand.
} // namespace slotcheck

// Runs the message loop for at least the given time and then until nothing
// has been dispatched for 5 ms (at most a second), so the answers to what was
// pending are handled as well.
void runMessageLoopUntilQuiet (int minimumMilliseconds)
{
    runMessageLoopFor (minimumMilliseconds);
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    for (int quietMs = 0; quietMs < 5 && juce::Time::getMillisecondCounter() < end;)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            quietMs = 0;
        else
        {
            juce::Thread::sleep (1);
            ++quietMs;
        }
    }
}

// Each parameter's id as a host can learn it. LV2 names a parameter by a URI
// that ends in its id. VST3 carries only the framework's 32-bit hash of the
// id, so the ids are read from the plug-in's own saved state, which names every
// parameter, and matched by hash (the top bit is masked off, as it is for
// hosts that reject negative ids).
std::map<juce::AudioProcessorParameter*, juce::String> parameterIds (const LoadedFormat& loaded,
                                                                     juce::AudioPluginInstance& instance)
{
    std::map<juce::AudioProcessorParameter*, juce::String> ids;
    const auto params = pluginParameters (instance);
    auto hostedId = [] (juce::AudioProcessorParameter* p)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        return hosted != nullptr ? hosted->getParameterID() : juce::String();
    };

    if (loaded.description.pluginFormatName == "LV2")
    {
        for (auto* p : params)
            if (const auto uri = hostedId (p); uri.containsChar (':'))
                ids[p] = uri.fromLastOccurrenceOf (":", false, false);
    }
    else
    {
        const auto state = saveState (instance);
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto* componentPart = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        require (componentPart != nullptr, "the VST3 state has no component part");
        juce::MemoryBlock component;
        component.fromBase64Encoding (componentPart->getAllSubText());
        const auto pluginState = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
        require (pluginState != nullptr, "the VST3 component state holds no XML");

        constexpr juce::uint32 mask = 0x7fffffff;
        std::map<juce::uint32, juce::String> byHash;
        for (int i = 0; i < pluginState->getNumAttributes(); ++i)
        {
            const auto name = pluginState->getAttributeName (i);
            byHash[(juce::uint32) name.hashCode() & mask] = name;
        }
        for (auto* p : params)
            if (const auto found = byHash.find ((juce::uint32) hostedId (p).getLargeIntValue() & mask); found != byHash.end())
                ids[p] = found->second;
    }

    require (ids.size() == (size_t) params.size(),
             "the host learns the id of " + juce::String ((int) ids.size()) + " of " + juce::String (params.size()) + " parameters");
    return ids;
}

std::vector<juce::AudioProcessorParameter*> parametersWithPrefix (const std::map<juce::AudioProcessorParameter*, juce::String>& ids,
                                                                  std::initializer_list<const char*> prefixes)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (const auto& [p, id] : ids)
        for (const auto* prefix : prefixes)
            if (id.startsWith (prefix))
            {
                result.push_back (p);
                break;
            }
    return result;
}

// Audio at the host's pace on one thread, automation of the given parameters
// on another, for as long as the object lives. Every parameter walks its whole
// range up and down in steps of 1/56, so every value of a stepped parameter
// with up to 56 steps comes by, whatever step count the format reports; the
// parameters are out of phase so neighbours move differently.
class AudioAndAutomation
{
public:
    static constexpr int rampSteps = 56;
    static constexpr int ticksPerSweep = 2 * rampSteps;

    AudioAndAutomation (juce::AudioPluginInstance& instanceIn, std::vector<juce::AudioProcessorParameter*> automatedIn)
        : instance (instanceIn), automated (std::move (automatedIn)),
          audio ([this] { runAudio(); }), automation ([this] { runAutomation(); })
    {
    }

    ~AudioAndAutomation()
    {
        running = false;
        audio.join();
        automation.join();
    }

    std::atomic<bool> loud { false };
    std::atomic<int> blocks { 0 }, ticks { 0 };
    std::atomic<bool> finite { true };

private:
    void runAudio()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, loud ? (random.nextFloat() * 2.0f - 1.0f) * 0.5f : 0.0f);
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++blocks;
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

    void runAutomation()
    {
        for (int tick = 0; running; ++tick)
        {
            for (size_t j = 0; j < automated.size(); ++j)
            {
                const int k = (tick + (int) j * 5) % ticksPerSweep;
                automated[j]->setValueNotifyingHost ((float) (k <= rampSteps ? k : ticksPerSweep - k) / (float) rampSteps);
            }
            ++ticks;
            juce::Thread::sleep (50);
        }
    }

    juce::AudioPluginInstance& instance;
    const std::vector<juce::AudioProcessorParameter*> automated;
    std::atomic<bool> running { true };
    std::thread audio, automation;
};

// The editor as a host uses it: opened and closed again and again while the
// audio thread keeps processing and another thread automates one group of
// parameters, shown on the display when there is one.
void checkEditorUnderAutomation (LoadedFormat& loaded, const char* groupName, std::initializer_list<const char*> prefixes)
{
    constexpr int openings = 50;
    auto instance = prepared (loaded);
    require (instance->hasEditor(), "the plug-in offers no editor");
    const auto automated = parametersWithPrefix (parameterIds (loaded, *instance), prefixes);
    require (! automated.empty(), juce::String ("no ") + groupName + " parameters found");

    const bool isLv2 = loaded.description.pluginFormatName == "LV2";
    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    {
        AudioAndAutomation running (*instance, automated);
        int i = 0;
        for (; i < openings || running.ticks < AudioAndAutomation::ticksPerSweep; ++i)
        {
            running.loud = (i % 2) == 1;
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            require (editor != nullptr, "createEditor returned nothing on opening " + juce::String (i + 1));
            require (editor->getWidth() >= 412 && editor->getHeight() >= 258,
                     "the editor opened at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
            if (onScreen)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            runMessageLoopFor (i % 10 == 0 ? 60 : 15);

            // The framework's LV2 host embeds the plug-in's window with an
            // XEmbedComponent, which answers a ConfigureNotify of that window
            // with a callAsync holding a raw pointer to itself: closing the
            // editor before that message is handled crashes the host (not
            // the plug-in). Hiding the window and handling what is pending
            // first closes the editor as a host's window close does. The
            // plug-in's window requests go out on its own display connection,
            // so on a loaded machine their answers can come late: the loop
            // runs long enough for them to arrive.
            if (isLv2 && onScreen)
            {
                editor->setVisible (false);
                runMessageLoopUntilQuiet (150);
            }
            editor.reset();
        }
        require (running.finite, "non-finite output while the editor opened and closed");
        std::cout << "editor opened and closed " << i << " times while " << running.blocks.load()
                  << " blocks were processed and " << automated.size() << " " << groupName
                  << " parameters swept their range " << running.ticks.load() / AudioAndAutomation::ticksPerSweep << " times\n";
    }
    instance->releaseResources();
}

// What the editor's window shows, as an image.
juce::Image pictureOnDisplay (juce::AudioProcessorEditor& editor)
{
    const int w = editor.getWidth(), h = editor.getHeight();
    const auto pixels = captureWindowPixels (editor.getWindowHandle(), w, h);
    require (pixels.size() == (size_t) w * (size_t) h, "the editor's window could not be read from the display");
    juce::Image image (juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) (y * w + x)])));
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            count += (p.getRed() != q.getRed() || p.getGreen() != q.getGreen() || p.getBlue() != q.getBlue()) ? 1 : 0;
        }
    return count;
}

// The editor through the bundle shows what the editor in process shows, at
// defaults and after a project with a state is reopened; it opens at 824 x 516
// and opening and closing it writes nothing to the settings file.
void checkEditorPictures (LoadedFormat& loaded)
{
    constexpr int allowedDifferingPixels = 8;
    const auto references = folderFromEnvironment (editorReferencePicturesVariable);
    const auto settings = folderFromEnvironment ("XDG_CONFIG_HOME").getChildFile ("QV-Works/QV-Echo3.settings");
    const bool isLv2 = loaded.description.pluginFormatName == "LV2";
    const juce::String format = isLv2 ? "lv2" : "vst3";

    for (const bool defaults : { true, false })
    {
        const juce::String name = defaults ? "defaults" : "state";
        auto instance = prepared (loaded);
        if (! defaults)
        {
            // The state a reopened project brings: the plug-in's own block
            // with the settings in place, handed over as the host stores it.
            const PluginBlockInHostState hostState (saveState (*instance));
            const auto block = hostState.block();
            auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
            require (xml != nullptr, "the plug-in's state block does not parse");
            for (const auto& setting : editorPictureState)
                xml->setAttribute (setting.id, juce::String (setting.normalised));
            const auto restored = hostState.withBlock (pluginBlockWithText (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));
            auto reopened = prepared (loaded);
            reopened->setStateInformation (restored.getData(), (int) restored.getSize());
            instance = std::move (reopened);
        }
        runMessageLoopUntilQuiet (200);
        const auto settingsBefore = settings.loadFileAsString();
        require (settingsBefore.isNotEmpty(), "no settings file at " + settings.getFullPathName());

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        require (editor != nullptr, "createEditor returned nothing");
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoopUntilQuiet (1500);
        require (editor->getWidth() == 824 && editor->getHeight() == 516,
                 "the editor opened at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

        const auto expected = juce::ImageFileFormat::loadFrom (references.getChildFile (name + ".png"));
        require (expected.isValid(), "no in-process picture " + name + ".png in " + references.getFullPathName());
        require (expected.getBounds() == editor->getLocalBounds(), "the in-process picture is " + juce::String (expected.getWidth())
                                                                       + " x " + juce::String (expected.getHeight()));

        // A plug-in window embedded in the host's shows its first picture
        // some time after the host's loop has gone quiet, and the framework's
        // LV2 host (which embeds twice) at times loses the first exposure of
        // the plug-in's window until the host window is shown again, as a
        // host's window is when it is raised. The window is read until it
        // matches, shown again once a second; a sanitized bundle on a machine
        // busy with the whole suite can take many seconds to paint at all.
        auto shown = pictureOnDisplay (*editor);
        int differing = differingPixels (shown, expected);
        for (int attempt = 1; differing > allowedDifferingPixels && attempt <= 300; ++attempt)
        {
            if (attempt % 10 == 0)
            {
                editor->setVisible (false);
                runMessageLoopUntilQuiet (40);
                editor->setVisible (true);
            }
            runMessageLoopFor (100);
            shown = pictureOnDisplay (*editor);
            differing = differingPixels (shown, expected);
        }
        const auto shownFile = references.getChildFile ("hosted-" + format + "-" + name + ".png");
        shownFile.deleteFile();
        {
            juce::FileOutputStream out (shownFile);
            require (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shown, out), "cannot write " + shownFile.getFullPathName());
        }
        std::cout << format << " editor, " << name << ": " << differing << " pixels differ from the in-process picture\n";
        require (differing <= allowedDifferingPixels,
                 juce::String (differing) + " pixels of the " + name + " picture differ from the in-process one (" + shownFile.getFullPathName() + ")");

        editor->setVisible (false);
        runMessageLoopUntilQuiet (40);
        editor.reset();
        runMessageLoopUntilQuiet (700);
        require (settings.loadFileAsString() == settingsBefore, "opening and closing the editor changed the settings file");
        instance->releaseResources();
    }
}

void checkEditor (LoadedFormat& loaded)
{
    checkEditorUnderAutomation (loaded, "delay-section",
                                { "delay_", "simple_", "dual_", "mtap_", "lofi_", "formant_", "pm_",
                                  "input_", "postfilter_", "delaymain_", "delayshared_" });
    checkEditorUnderAutomation (loaded, "modulation, effect-slot and ducker", { "mod_", "fxslot", "ducker_" });
}

// Threads of the check's own that keep the cores it runs on busy.
class BusyThreads
{
public:
    // Pins the calling thread, and so every thread it or the plug-in starts
    // from now on, to two of the cores it may use, with `perCore` spinners
    // on each.
    explicit BusyThreads (int perCore)
    {
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        sched_getaffinity (0, sizeof allowed, &allowed);
        cpu_set_t two;
        CPU_ZERO (&two);
        int taken = 0;
        for (size_t cpu = CPU_SETSIZE; cpu-- > 0 && taken < 2;)
            if (CPU_ISSET (cpu, &allowed))
            {
                CPU_SET (cpu, &two);
                ++taken;
            }
        sched_setaffinity (0, sizeof two, &two);

        for (int i = 0; i < perCore * taken; ++i)
            spinners.emplace_back ([this]
            {
                volatile double x = 1.0;
                while (! stop.load (std::memory_order_relaxed))
                    x = x * 1.0000001 + 1.0e-9;
            });
    }

    ~BusyThreads()
    {
        stop = true;
        for (auto& t : spinners)
            t.join();
    }

    int count() const { return (int) spinners.size(); }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> spinners;
};

long residentKilobytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trimStart().getLargeIntValue();
}

void reportMemory (const char* when, int cycles)
{
    const auto info = mallinfo2();
    std::cout << when << " (" << cycles << " cycles): resident " << residentKilobytes() << " kB, in use "
              << info.uordblks / 1024 << " kB, free in the heap " << info.fordblks / 1024 << " kB\n";
}

// "cycles": creates, runs and frees the plug-in many times in a row on two
// cores crowded by busy threads. Freeing the last instance stops the
// framework's shared message and timer threads inside the plug-in; a thread
// it has to kill, or a callback on the plug-in's message thread reading a
// processor the host thread is freeing, takes the whole process down. Every
// other instance holds a Comb swept fast, whose tail run the processor's
// change watch makes on that message thread about a tenth of a second after
// the settings stop changing, and each is freed a varying time after it was
// made, so some frees fall while the run is going. Prints the longest free
// and the memory (resident, and what the allocator holds in use and free)
// after a tenth of the cycles and at the end.
void checkCreateAndFreeCycles (LoadedFormat& loaded)
{
    constexpr int cycles = 30;
    const BusyThreads busy (3);
    std::cout << cycles << " cycles on two cores with " << busy.count() << " busy threads\n";
    juce::Random random (47);
    double longestFreeMs = 0.0;

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        auto instance = prepared (loaded);
        if (cycle % 2 == 0)
            slotcheck::setSlot (*instance, 1, 9, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });

        const auto until = juce::Time::getMillisecondCounter() + 20 + (juce::uint32) random.nextInt (230);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        do
        {
            fillInput (buffer, 1, random);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    require (std::isfinite (buffer.getSample (ch, i)), "non-finite output in cycle " + juce::String (cycle));
            runMessageLoopFor (10);
        } while (juce::Time::getMillisecondCounter() < until);

        instance->releaseResources();
        const auto freeStart = juce::Time::getMillisecondCounterHiRes();
        instance.reset();
        longestFreeMs = std::max (longestFreeMs, juce::Time::getMillisecondCounterHiRes() - freeStart);

        if (cycle == cycles / 10)
            reportMemory ("after warm-up", cycle);
    }
    std::cout << "longest free: " << juce::String (longestFreeMs, 1) << " ms\n";
    reportMemory ("at the end", cycles);
    malloc_trim (0);
    reportMemory ("after malloc_trim", cycles);
}
} // namespace

int main (int argc, char** argv)
{
    prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto check = args[0];
    const auto formatName = args[1];
    const int needed = formatName == "lv2" ? 4 : 3;
    const juce::StringArray knownChecks { "load", "state", "settings", "limit", "effects", "modulation", "fx", "editor", "picture", "cycles" };
    if (! knownChecks.contains (check) || args.size() != needed)
    {
        std::cerr << "usage: qvecho3_hostcheck <check> vst3 <bundle.vst3>\n"
                     "       qvecho3_hostcheck <check> lv2 <bundle.lv2> <uri>\n"
                     "checks: " << knownChecks.joinIntoString (" ") << "\n";
        return 2;
    }

    try
    {
        auto loaded = findPlugin (formatName, juce::StringArray (args.begin() + 2, args.size() - 2));
        if (check == "load")
        {
            checkLoadProcessAndStateTransfer (loaded);
            checkDefaultEcho (loaded);
            checkEveryEngineEchoes (loaded);
        }
        else if (check == "editor")
            checkEditor (loaded);
        else if (check == "cycles")
            checkCreateAndFreeCycles (loaded);
        else if (check == "picture")
            checkEditorPictures (loaded);
        else if (check == "limit")
        {
            checkLimiter (loaded);
        }
        else if (check == "effects")
        {
            checkEffectStateRestore (loaded);
            checkEffectTypeStepping (loaded);
        }
        else if (check == "state")
        {
            checkParameterRoundTrip (loaded);
            checkSnapshotRoundTrip (loaded);
        }
        else if (check == "fx")
        {
            slotcheck::checkDelayEffectEchoesTheEcho (loaded);
        }
        else if (check == "modulation")
        {
            checkStepSequencerOnWetLevel (loaded);
        }
        else
        {
            checkSettingsFile (loaded);
        }
    }
    catch (const CheckFailed& failure)
    {
        std::cerr << "FAIL (" << formatName << "): " << failure.message << "\n";
        return 1;
    }

    std::cout << "OK (" << check << ", " << formatName << ")\n";
    return 0;
}
