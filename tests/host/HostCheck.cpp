// Loads a built plug-in bundle the way a host does (through JUCE's own VST3 or
// LV2 hosting, never by linking the plug-in code) and drives it through a
// host's ordinary life: instantiate, inspect, prepare, process, save and
// restore state. A fault in the format wrappers, the bundle layout or the
// exported metadata only shows up this way.
//
// Usage: qvecho3_hostcheck load|state|editor vst3 <path to .vst3 bundle>
//        qvecho3_hostcheck load|state|editor lv2  <path to .lv2 bundle> <plug-in URI>
// "load" covers everything but whether parameter values survive a state
// round trip; "state" checks that. "editor" opens and closes the editor while
// audio runs.

#include "support/MessageLoop.h"
#include "support/VirtualDisplay.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>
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
    runMessageLoopFor (200);
    runOneBlock (instance);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : pluginParameters (instance))
        if (p->getName (128) == name)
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

// The editor as a host uses it: opened and closed many times while the audio
// thread keeps processing, shown on the display when there is one.
void checkEditor (LoadedFormat& loaded)
{
    auto instance = prepared (loaded);
    require (instance->hasEditor(), "the plug-in offers no editor");

    std::atomic<bool> running { true }, loud { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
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
            instance->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    finite = false;
            ++blocks;
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    });

    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    for (int i = 0; i < 100; ++i)
    {
        loud = (i % 2) == 1;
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
        editor.reset();
    }
    std::cout << "editor opened and closed 100 times while " << blocks.load() << " blocks were processed\n";

    running = false;
    audio.join();
    require (finite, "non-finite output while the editor opened and closed");
    instance->releaseResources();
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
    if ((check != "load" && check != "state" && check != "editor") || args.size() != needed)
    {
        std::cerr << "usage: qvecho3_hostcheck load|state|editor vst3 <bundle.vst3>\n"
                     "       qvecho3_hostcheck load|state|editor lv2 <bundle.lv2> <uri>\n";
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
        else if (check == "editor")
            checkEditor (loaded);
        else
            checkParameterRoundTrip (loaded);
    }
    catch (const CheckFailed& failure)
    {
        std::cerr << "FAIL (" << formatName << "): " << failure.message << "\n";
        return 1;
    }

    std::cout << "OK (" << check << ", " << formatName << ")\n";
    return 0;
}
