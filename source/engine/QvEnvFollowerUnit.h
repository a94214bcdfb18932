#pragma once

#include "engine/QvEcho3_ModGenBase.h"
#include "engine/QvLinearRamp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

// The envelope follower of one modulation source: follows the level of the
// stereo input with its own attack (30 to 100 ms), release (80 ms to 1 s) and
// gain (-24 to +24 dB). Publishes a block's peak for the envelope display
// each time the display hand-over has taken the last one.
class QvEnvFollowerUnit : public QvEcho3_ModGenBase
{
public:
    QvEnvFollowerUnit();

    void setSampleRate (float newSampleRate) override;

    void setAttack (float v);
    void setRelease (float v);
    void setGain (float v);

    // Writes n envelope values; the detector reads |max(left, right)|, the
    // magnitude of the larger signed sample. The gain ramp steps when
    // startsTick is set; later parts of a tick keep its gain.
    void process (const float* left, const float* right, float* out, int n, bool startsTick) noexcept;

    // Message thread: the level published since the last call, if any, and
    // asks the audio thread for a new one.
    std::optional<double> takeDisplayLevel() noexcept;

    float getGainTarget() const noexcept { return gain.getTargetValue(); }

private:
    void updateCoefficients() noexcept;

    float envelope = 0.0f;
    float attack = 0.5f;
    float release = 0.5f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    QvLinearRamp gain;
    juce::Random random;

    std::atomic<bool> displayDue { false };
    QvDisplayNumber publishedLevel;

    JUCE_DECLARE_NON_COPYABLE (QvEnvFollowerUnit)
};
