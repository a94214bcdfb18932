#include "engine/QvEcho3_PostFilterProc.h"

#include <cmath>

namespace
{
    struct Route { const char* id; int unit; int index; };

    constexpr int switchSlot = 0, typeSlot = 1, firstUnitSlot = 2;

    // In slot order from firstUnitSlot on.
    constexpr Route unitRoutes[] = {
        { "postfilter_hplp_locut", 0, 0 },
        { "postfilter_hplp_hicut", 0, 1 },
        { "postfilter_threeband_lowgain", 1, 0 },
        { "postfilter_threeband_lowfreq", 1, 1 },
        { "postfilter_threeband_midgain", 1, 2 },
        { "postfilter_threeband_midfreq", 1, 3 },
        { "postfilter_threeband_highgain", 1, 4 },
        { "postfilter_threeband_highfreq", 1, 5 },
        { "postfilter_svf_cf", 2, 0 },
        { "postfilter_svf_cfmod1", 2, 1 },
        { "postfilter_svf_cfmod2", 2, 2 },
        { "postfilter_svf_reso", 2, 3 },
        { "postfilter_svf_morph", 2, 4 },
        { "postfilter_tilt_tilt", 3, 0 },
        { "postfilter_tilt_crossfreq", 3, 1 },
    };

    static_assert (firstUnitSlot + (int) (sizeof (unitRoutes) / sizeof (unitRoutes[0])) == 17);
}

QvEcho3_PostFilterProc::QvEcho3_PostFilterProc()
    : routes ({ { "postfilter_onoff", switchSlot }, { "postfilter_filtertype", typeSlot } })
{
    for (int r = 0; r < numSlots - firstUnitSlot; ++r)
        routes.add (unitRoutes[r].id, firstUnitSlot + r);

    updateSampleRate();
    initialise();
}

QvEcho3_PostFilterProc::~QvEcho3_PostFilterProc()
{
    for (int k = numUnits; --k >= 0;)
        units[(size_t) k].reset();
}

void QvEcho3_PostFilterProc::initialise()
{
    units[0] = std::make_unique<PostFilterHpLpUnit>();
    units[1] = std::make_unique<PostFilter3BandEq>();
    units[2] = std::make_unique<PostFilterSvf>();
    units[3] = std::make_unique<PostFilterTilt>();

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
    }

    if (newBlockSize != maxBlockSize)
    {
        maxBlockSize = newBlockSize;
        for (auto& unit : units)
            unit->ensureBlockSize (newBlockSize);
    }

    setRateAndBufferSizeDetails (sampleRate, newBlockSize);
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

void QvEcho3_PostFilterProc::processWithMod (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                                             const juce::AudioBuffer<float>& modSignals,
                                             const bool* mod1On, const bool* mod2On, int numSamples)
{
    // Settings belong to the host block: its first part takes them. Idle
    // units take their targets too; their ramps move only once selected.
    const bool continues = blockPart.continuesBlock();
    if (! continues)
        takeSettings();

    if (! onOff || numSamples <= 0)
        return;

    // Units never grow buffers here: one that needs work space runs a longer
    // block than it was prepared for in parts.
    auto& unit = *units[(size_t) filterType];
    unit.continuesBlock = continues;
    unit.process (buffer.getWritePointer (0), buffer.getWritePointer (1), modSignals, *mod1On, *mod2On, numSamples);
    unit.continuesBlock = false;
}
