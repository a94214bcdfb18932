#pragma once

#include "engine/QvFxProcessorBase.h"
#include "engine/QvPostFilterUnits.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamRoutes.h"
#include "engine/QvSwitchFade.h"

#include <array>
#include <memory>

// Post filter of the wet path: while switched on, runs one of four units on
// the block (0 high/low cut, 1 three-band equaliser, 2 resonant morphing
// filter, 3 tilt). Only the selected unit runs; a switch resets nothing, so a
// unit resumes with the memories and ramps it had when it was left. For 5 ms
// after a switch (on, off or to another type) the path left still runs on a
// copy of the input and fades out while the new one fades in.
//
// Parameters, the switch and the type included, arrive on any thread and are
// posted to a mailbox that the audio thread takes at the start of its next tick.
class QvEcho3_PostFilterProc : public QvChainStage
{
public:
    static constexpr int numUnits = 4;

    QvEcho3_PostFilterProc();
    ~QvEcho3_PostFilterProc() override;

    void initialise() override;
    void prepareToPlay (double newRate, int newBlockSize) override;
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                  const juce::AudioBuffer<float>& modSignals,
                  const bool* mod1On, const bool* mod2On, int numSamples, bool transportRestart) override;
    void parameterChanged (const juce::String& parameterID, float value) override;
    const QvParamRoutes<>& getParameterRoutes() const noexcept { return routes; }

    // The unit at a type index, for inspection; the audio thread owns its state.
    PostFilterProcBase& getUnit (int type) noexcept { return *units[(size_t) juce::jlimit (0, numUnits - 1, type)]; }
    bool isOn() const noexcept         { return onOff; }
    int getFilterType() const noexcept { return filterType; }

    // The type a postfilter_filtertype value selects: truncated, then kept to 0..3.
    static int typeFor (float value) noexcept;

private:
    void takeSettings() noexcept;
    void followSwitch() noexcept;
    void runPath (int path, float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, QvTickPart part) noexcept;
    void growFadeScratch (int numSamples);

    bool onOff = false;
    int filterType = 0;
    std::array<std::unique_ptr<PostFilterProcBase>, numUnits> units;

    // What runs: a unit's type, or offPath while switched off; and while a
    // fade lasts, the path it leaves. The first block takes the switch and
    // type as they stand.
    static constexpr int offPath = -1;
    int runningPath = offPath, pathLeft = offPath;
    bool pathTaken = false;
    QvSwitchFade pathFade;
    juce::AudioBuffer<float> fadeScratch;

    // Slot 0 the switch, 1 the type, then the units' parameters, one slot per
    // route below; a new parameter of a unit is one more route here.
    struct UnitRoute { const char* id; int unit; int index; };
    static constexpr int switchSlot = 0, typeSlot = 1, firstUnitSlot = 2;
    static constexpr UnitRoute unitRoutes[] = {
        { "postfilter_hplp_locut", PostFilterHpLpUnit::type, PostFilterHpLpUnit::lowCutParam },
        { "postfilter_hplp_hicut", PostFilterHpLpUnit::type, PostFilterHpLpUnit::highCutParam },
        { "postfilter_threeband_lowgain", PostFilter3BandEq::type, PostFilter3BandEq::lowGainParam },
        { "postfilter_threeband_lowfreq", PostFilter3BandEq::type, PostFilter3BandEq::lowFreqParam },
        { "postfilter_threeband_midgain", PostFilter3BandEq::type, PostFilter3BandEq::midGainParam },
        { "postfilter_threeband_midfreq", PostFilter3BandEq::type, PostFilter3BandEq::midFreqParam },
        { "postfilter_threeband_highgain", PostFilter3BandEq::type, PostFilter3BandEq::highGainParam },
        { "postfilter_threeband_highfreq", PostFilter3BandEq::type, PostFilter3BandEq::highFreqParam },
        { "postfilter_svf_cf", PostFilterSvf::type, PostFilterSvf::cutoffParam },
        { "postfilter_svf_cfmod1", PostFilterSvf::type, PostFilterSvf::cutoffMod1Param },
        { "postfilter_svf_cfmod2", PostFilterSvf::type, PostFilterSvf::cutoffMod2Param },
        { "postfilter_svf_reso", PostFilterSvf::type, PostFilterSvf::resonanceParam },
        { "postfilter_svf_morph", PostFilterSvf::type, PostFilterSvf::morphParam },
        { "postfilter_tilt_tilt", PostFilterTilt::type, PostFilterTilt::tiltParam },
        { "postfilter_tilt_crossfreq", PostFilterTilt::type, PostFilterTilt::crossoverParam },
    };
    static constexpr int numSlots = firstUnitSlot + (int) (sizeof (unitRoutes) / sizeof (unitRoutes[0]));
    QvParamRoutes<> routes;
    QvParamMailbox<numSlots> mailbox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_PostFilterProc)
};
