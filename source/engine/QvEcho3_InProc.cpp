#include "engine/QvEcho3_InProc.h"
#include "engine/QvFastMath.h"
#include "engine/QvHeldBlock.h"
#include "engine/QvModulatedControl.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

namespace
{
    constexpr int initialScratchSize = 512;
}

QvEcho3_InProc::QvEcho3_InProc()
    : scratch (3, initialScratchSize),
      routes ({ { "input_hp", hpSlot }, { "input_hp_mod1", hpMod1Slot }, { "input_hp_mod2", hpMod2Slot },
                { "input_lp", lpSlot }, { "input_lp_mod1", lpMod1Slot }, { "input_lp_mod2", lpMod2Slot },
                { "input_drive", driveSlot }, { "input_drive_mod1", driveMod1Slot }, { "input_drive_mod2", driveMod2Slot },
                { "input_level", levelSlot }, { "input_level_mod1", levelMod1Slot }, { "input_level_mod2", levelMod2Slot } })
{
    scratch.clear();
    updateSampleRate();
    initialise();
}

void QvEcho3_InProc::initialise()
{
    highPassLeft.setSampleRate (sampleRate);
    lowPassLeft.setSampleRate (sampleRate);
    highPassRight.setSampleRate (sampleRate);
    lowPassRight.setSampleRate (sampleRate);

    // A fresh stage starts at its settings, at every rate, so its first
    // transient sounds as any later one.
    resetRampLengths();
    levelGain.setCurrentAndTargetValue (1.0f);
    driveGain.setCurrentAndTargetValue (1.0f);
    for (auto* amount : { &levelMod1, &levelMod2, &driveMod1, &driveMod2, &hpMod1, &hpMod2, &lpMod1, &lpMod2 })
        amount->setCurrentAndTargetValue (0.0f);

    scratch.clear();
}

void QvEcho3_InProc::resetRampLengths() noexcept
{
    const double rate = sampleRate;
    gateHoldSamples = (int) std::ceil (gateHoldSeconds * rate);
    levelGain.reset (rate, QvControlClock::gainGlide);
    driveGain.reset (rate, QvControlClock::gainGlide);
    for (auto* amount : { &levelMod1, &levelMod2, &driveMod1, &driveMod2, &hpMod1, &hpMod2, &lpMod1, &lpMod2 })
        amount->reset (rate, QvControlClock::amountGlide);
}

void QvEcho3_InProc::prepareToPlay (double newRate, int newBlockSize)
{
    if (newRate != (double) sampleRate)
    {
        sampleRate = (float) newRate;
        highPassLeft.setSampleRate (sampleRate);
        lowPassLeft.setSampleRate (sampleRate);
        highPassRight.setSampleRate (sampleRate);
        lowPassRight.setSampleRate (sampleRate);

        // What the parameters hold now is what the ramps jump to.
        mailbox.take ([this] (int slot, float value) { applySetting (slot, value); });
        resetRampLengths();
    }

    if (newBlockSize != maxBlockSize)
    {
        if (newBlockSize > scratch.getNumSamples())
        {
            scratch.setSize (3, newBlockSize);
            scratch.clear();
        }
        maxBlockSize = newBlockSize;
    }
}

void QvEcho3_InProc::parameterChanged (const juce::String& parameterID, float value)
{
    if (const int* slot = routes.find (parameterID))
        mailbox.post (*slot, value);
}

void QvEcho3_InProc::applySetting (int slot, float v) noexcept
{
    switch (slot)
    {
        case hpSlot:
        {
            const float fc = highPassHzFor (v);
            highPassLeft.setCutoff (fc);
            highPassRight.setCutoff (fc);
            break;
        }
        case lpSlot:
        {
            const float fc = lowPassHzFor (v);
            lowPassLeft.setCutoff (fc);
            lowPassRight.setCutoff (fc);
            break;
        }
        case driveSlot:
            driveGain.setTargetValue ((float) std::pow (10.0, inputDriveDecibels (v) * 0.05));
            break;
        case levelSlot:
            levelGain.setTargetValue ((float) std::pow (10.0, inputLevelDecibels (v) / 20.0));
            break;
        case hpMod1Slot:    hpMod1.setTargetValue (bipolarCurved (v)); break;
        case hpMod2Slot:    hpMod2.setTargetValue (bipolarCurved (v)); break;
        case lpMod1Slot:    lpMod1.setTargetValue (bipolarCurved (v)); break;
        case lpMod2Slot:    lpMod2.setTargetValue (bipolarCurved (v)); break;
        case driveMod1Slot: driveMod1.setTargetValue (bipolarAmount (v)); break;
        case driveMod2Slot: driveMod2.setTargetValue (bipolarAmount (v)); break;
        case levelMod1Slot: levelMod1.setTargetValue (bipolarAmount (v)); break;
        case levelMod2Slot: levelMod2.setTargetValue (bipolarAmount (v)); break;
        default: break;
    }
}

void QvEcho3_InProc::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                              const juce::AudioBuffer<float>& modSignals,
                              const bool* mod1On, const bool* mod2On, int numSamples, bool transportRestart)
{
    // A start empties the lines after this stage; its filters would fill
    // them again with what they still ring of the audio before.
    if (transportRestart)
    {
        reset();
        gainHeardHere = 0.0f;
        gainHeard.store (0.0f, std::memory_order_relaxed);
    }
    if (numSamples <= 0)
        return;

    // Settings and one ramp step per tick, however the host's blocks split it.
    if (! tickPart.continuesTick())
    {
        mailbox.take ([this] (int slot, float value) { applySetting (slot, value); });

        level = levelGain.getNextValue();
        driveValue = driveGain.getNextValue();
        levelAmount1 = levelMod1.getNextValue();
        levelAmount2 = levelMod2.getNextValue();
        driveAmount1 = driveMod1.getNextValue();
        driveAmount2 = driveMod2.getNextValue();
        hpAmount1 = hpMod1.getNextValue();
        hpAmount2 = hpMod2.getNextValue();
        lpAmount1 = lpMod1.getNextValue();
        lpAmount2 = lpMod2.getNextValue();
    }

    const bool on1 = *mod1On, on2 = *mod2On;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    auto silentAt = [left, right] (int i) noexcept
    {
        return std::abs (left[i]) <= silenceThreshold && std::abs (right[i]) <= silenceThreshold;
    };

    // The gate follows the samples, not the blocks: it closes once the input
    // has been silent for gateHoldSamples in a row (by then the filters' tails
    // have died away too) and opens on the first sample above the threshold.
    for (int i = 0; i < numSamples;)
    {
        if (gateClosed)
        {
            while (i < numSamples && silentAt (i))
                ++i;
            if (i < numSamples)
            {
                gateClosed = false;
                silentRun = 0;
            }
            continue;
        }

        int end = i;
        bool closes = false;
        if (silentRun + (numSamples - i) < gateHoldSamples)
        {
            // No silence can last long enough within the rest of the block:
            // only the silence it ends with carries on.
            int last = numSamples - 1;
            while (last >= i && silentAt (last))
                --last;
            silentRun = last >= i ? numSamples - 1 - last : silentRun + (numSamples - i);
            end = numSamples;
        }
        while (end < numSamples && ! closes)
        {
            silentRun = silentAt (end) ? silentRun + 1 : 0;
            closes = silentRun >= gateHoldSamples;
            ++end;
        }

        processRange (left, right, mod1, mod2, on1, on2, i, end);
        i = end;

        if (closes)
            reset();
    }
}

void QvEcho3_InProc::reset()
{
    gateClosed = true;
    highPassLeft.reset();
    lowPassLeft.reset();
    highPassRight.reset();
    lowPassRight.reset();
}

void QvEcho3_InProc::processRange (float* left, float* right, const float* mod1, const float* mod2,
                                   bool on1, bool on2, int begin, int end) noexcept
{
    // The work buffers were sized when prepared; a longer range runs in parts
    // rather than allocating here. The filters carry their state per sample,
    // so the parts give what one run would.
    noteGainHeard (on1, on2);
    const int capacity = scratch.getNumSamples();
    for (int offset = begin; offset < end; offset += capacity)
        processPart (left + offset, right + offset, mod1 + offset, mod2 + offset, on1, on2,
                     juce::jmin (capacity, end - offset));
}

void QvEcho3_InProc::noteGainHeard (bool on1, bool on2) noexcept
{
    // Only while the gate is open: a silent input leaves nothing in the
    // lines, whatever the gain.
    const float ceiling = gainCeilingFor (driveValue, driveAmount1, driveAmount2, level, levelAmount1, levelAmount2, on1, on2);
    if (ceiling > gainHeardHere)
    {
        gainHeardHere = ceiling;
        gainHeard.store (ceiling, std::memory_order_relaxed);
    }
}

void QvEcho3_InProc::processPart (float* left, float* right, const float* mod1, const float* mod2,
                                  bool on1, bool on2, int numSamples) noexcept
{
    float* highControl = scratch.getWritePointer (0);
    float* term = scratch.getWritePointer (1);
    float* lowControl = scratch.getWritePointer (2);

    if (on1 || on2)
    {
        // A source that is on moves the cut-off even at amount 0: the table's
        // first entry then sits 10 Hz (high-pass) or 100 Hz (low-pass) above
        // it. With every amount at 0 the movement is 0 whatever the sources
        // give (their signals are finite), and once the cut-offs have settled
        // there it needs no control signal at all.
        const bool still = hpAmount1 == 0.0f && hpAmount2 == 0.0f && lpAmount1 == 0.0f && lpAmount2 == 0.0f
                        && numSamples >= shortestBlockForBlockPaths;
        if (! (still && runHighThenLowPassIfSettled (highPassLeft, highPassRight, lowPassLeft, lowPassRight,
                                                     left, right, 0.0f, 0.0f, numSamples)))
        {
            makeModulatedControl (highControl, term, 0.0f, mod1, hpAmount1, on1, mod2, hpAmount2, on2, numSamples, -1.0f, 1.0f);
            makeModulatedControl (lowControl, term, 0.0f, mod1, lpAmount1, on1, mod2, lpAmount2, on2, numSamples, -1.0f, 1.0f);
            runHighThenLowPass (highPassLeft, highPassRight, lowPassLeft, lowPassRight, left, right,
                                highControl, lowControl, numSamples);
        }
    }
    else
    {
        runHighThenLowPass (highPassLeft, highPassRight, lowPassLeft, lowPassRight, left, right,
                            nullptr, nullptr, numSamples);
    }

    // While modulated, the drive stays within 1..3, below the 3.981 it reaches unmodulated.
    applyGain (left, right, driveValue, mod1, driveAmount1, on1 && driveAmount1 != 0.0f,
               mod2, driveAmount2, on2 && driveAmount2 != 0.0f, movedDriveLowest, movedDriveHighest, numSamples);
    applyGain (left, right, level, mod1, levelAmount1, on1 && levelAmount1 != 0.0f,
               mod2, levelAmount2, on2 && levelAmount2 != 0.0f, 0.0f, 1.0f, numSamples);
}

void QvEcho3_InProc::applyGain (float* left, float* right, float base, const float* mod1, float amount1, bool use1,
                                const float* mod2, float amount2, bool use2, float lo, float hi, int numSamples) noexcept
{
    if (! use1 && ! use2)
    {
        if (base != 1.0f)   // x1.0 changes no sample
        {
            juce::FloatVectorOperations::multiply (left, base, numSamples);
            juce::FloatVectorOperations::multiply (right, base, numSamples);
        }
        return;
    }

    float* gain = scratch.getWritePointer (0);
    makeModulatedControl (gain, scratch.getWritePointer (1), base, mod1, amount1, use1, mod2, amount2, use2,
                          numSamples, lo, hi);
    const auto n = (vDSP_Length) numSamples;
    vDSP_vmul (left, 1, gain, 1, left, 1, n);
    vDSP_vmul (right, 1, gain, 1, right, 1, n);
}
