#include "engine/QvEcho3_PostFilterProc.h"

#include <cmath>
#include <iterator>

QvEcho3_PostFilterProc::QvEcho3_PostFilterProc()
    : routes ({ { "postfilter_onoff", switchSlot }, { "postfilter_filtertype", typeSlot } })
{
    for (int r = 0; r < (int) std::size (unitRoutes); ++r)
        routes.add (unitRoutes[r].id, firstUnitSlot + r);

    updateSampleRate();
    initialise();
    pathFade.setSampleRate (sampleRate);
    growFadeScratch (512);
}

void QvEcho3_PostFilterProc::growFadeScratch (int numSamples)
{
    // Never shrinks; the engine hands on parts of at most one tick, which the
    // 512 samples made in the constructor already hold.
    if (numSamples > fadeScratch.getNumSamples())
        fadeScratch.setSize (2, numSamples, false, true, false);
}

QvEcho3_PostFilterProc::~QvEcho3_PostFilterProc()
{
    for (int k = numUnits; --k >= 0;)
        units[(size_t) k].reset();
}

void QvEcho3_PostFilterProc::initialise()
{
    units[PostFilterHpLpUnit::type] = std::make_unique<PostFilterHpLpUnit>();
    units[PostFilter3BandEq::type] = std::make_unique<PostFilter3BandEq>();
    units[PostFilterSvf::type] = std::make_unique<PostFilterSvf>();
    units[PostFilterTilt::type] = std::make_unique<PostFilterTilt>();

    if (maxBlockSize > 0)
        for (auto& unit : units)
            unit->ensureBlockSize (maxBlockSize);
}

int QvEcho3_PostFilterProc::typeFor (float value) noexcept
{
    if (! (value > 0.0f))
        return 0;   // also NaN
    return value >= (float) (numUnits - 1) ? numUnits - 1 : (int) value;
}

void QvEcho3_PostFilterProc::prepareToPlay (double newRate, int newBlockSize)
{
    if (newRate != (double) sampleRate)
    {
        sampleRate = (float) newRate;

        // What the parameters hold now is what the units' ramps jump to.
        takeSettings();
        for (auto& unit : units)
            unit->setSampleRate (sampleRate);
        pathFade.setSampleRate (sampleRate);
    }

    if (newBlockSize != maxBlockSize)
    {
        maxBlockSize = newBlockSize;
        for (auto& unit : units)
            unit->ensureBlockSize (newBlockSize);
        growFadeScratch (newBlockSize);
    }
}

void QvEcho3_PostFilterProc::parameterChanged (const juce::String& parameterID, float value)
{
    if (const int* slot = routes.find (parameterID))
        mailbox.post (*slot, value);
}

void QvEcho3_PostFilterProc::takeSettings() noexcept
{
    mailbox.take ([this] (int slot, float value)
    {
        if (slot == switchSlot)
            onOff = value > 0.0f;
        else if (slot == typeSlot)
            filterType = typeFor (value);
        else
        {
            const auto& route = unitRoutes[slot - firstUnitSlot];
            units[(size_t) route.unit]->setParameter (route.index, value);
        }
    });
}

void QvEcho3_PostFilterProc::followSwitch() noexcept
{
    const int wanted = onOff ? filterType : offPath;
    if (! pathTaken)
    {
        pathTaken = true;
        runningPath = wanted;
        return;
    }

    if (wanted == runningPath)
        return;

    // Back to the path a fade is leaving: the fade turns round. Any other
    // path: the one being left is dropped and the fade starts afresh.
    if (pathFade.isActive() && wanted == pathLeft)
        pathFade.turn();
    else
        pathFade.start();

    pathLeft = runningPath;
    runningPath = wanted;
}

void QvEcho3_PostFilterProc::runPath (int path, float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                      bool mod1On, bool mod2On, int numSamples, QvTickPart part) noexcept
{
    if (path == offPath || numSamples <= 0)
        return;

    // Units never grow buffers here: one that needs work space runs a call
    // longer than it was prepared for in parts.
    auto& unit = *units[(size_t) path];
    unit.tickPart = part;
    unit.process (left, right, modSignals, mod1On, mod2On, numSamples);
    unit.tickPart = {};
}

void QvEcho3_PostFilterProc::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                                      const juce::AudioBuffer<float>& modSignals,
                                      const bool* mod1On, const bool* mod2On, int numSamples, bool)
{
    // Settings belong to the tick: its first part takes them. Idle
    // units take their targets too; their ramps move only once selected.
    if (! tickPart.continuesTick())
    {
        takeSettings();
        followSwitch();
    }

    if (numSamples <= 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // While the fade lasts the path left runs on a copy of the input, in
    // parts of the scratch's size, and the new path beside it in the same parts.
    const int fading = pathFade.samplesLeft (numSamples);
    const int capacity = fadeScratch.getNumSamples();
    float* copyLeft = fadeScratch.getWritePointer (0);
    float* copyRight = fadeScratch.getWritePointer (1);
    int done = 0;

    const auto modPart = [&modSignals] (int offset, int length)
    {
        return juce::AudioBuffer<float> (const_cast<float* const*> (modSignals.getArrayOfReadPointers()),
                                         modSignals.getNumChannels(), offset, length);
    };

    while (done < fading)
    {
        const int n = juce::jmin (capacity, fading - done);
        const auto mods = modPart (done, n);
        float* l = left + done;
        float* r = right + done;
        juce::FloatVectorOperations::copy (copyLeft, l, n);
        juce::FloatVectorOperations::copy (copyRight, r, n);
        runPath (runningPath, l, r, mods, *mod1On, *mod2On, n, tickPart.partAt (done, numSamples));
        runPath (pathLeft, copyLeft, copyRight, mods, *mod1On, *mod2On, n, tickPart.partAt (done, numSamples));

        for (int i = 0; i < n; ++i)
        {
            const float g = pathFade.leftGain (i);
            l[i] += g * (copyLeft[i] - l[i]);
            r[i] += g * (copyRight[i] - r[i]);
        }
        pathFade.advance (n);
        done += n;
    }

    if (done == 0)
        runPath (runningPath, left, right, modSignals, *mod1On, *mod2On, numSamples, tickPart.partAt (0, numSamples));
    else if (done < numSamples)
        runPath (runningPath, left + done, right + done, modPart (done, numSamples - done), *mod1On, *mod2On,
                 numSamples - done, tickPart.partAt (done, numSamples));
}
