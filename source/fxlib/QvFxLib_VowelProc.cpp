/*
 * Colours a channel with three parallel band-pass filters whose centres and gains come from one
 * row of the vowel tables. At the start of a tick, process adds an LFO offset to the knob's vowel
 * and, if the row changes, sets new ramp targets; the filters then run into separate work rows,
 * which are weighted, summed and mixed into the input. The coefficients depend on the sample rate,
 * so a new rate recalculates them.
 */
#include "fxlib/QvFxLib_VowelProc.h"
#include "engine/QvFastMath.h"

const float QvFxLib_VowelCore::formantTable[numVowels][numBands] = {
    { 375.0f, 1810.0f, 2500.0f },
    { 530.0f, 1500.0f, 2500.0f },
    { 700.0f, 1200.0f, 2600.0f },
    { 350.0f, 640.0f, 2550.0f },
    { 500.0f, 1200.0f, 2675.0f },
};

// Linear gains, in the same row and band order as formantTable: 0.70794576 is -3 dB and
// 0.070794575 is -23 dB.
const float QvFxLib_VowelCore::amplitudeTable[numVowels][numBands] = {
    { 0.70794576f, 0.070794575f, 0.044668358f },
    { 0.7943282f, 0.14125375f, 0.06309573f },
    { 0.8912509f, 0.56234133f, 0.039810717f },
    { 0.70794576f, 0.11220185f, 0.007079458f },
    { 0.8912509f, 0.31622776f, 0.044668358f },
};

namespace
{
    constexpr float bandwidthFactor = 0.14285715f;   // Q of 7
    constexpr float constructionCentres[3] = { 16.0f, 33.0f, 48.0f };
    constexpr float firstCentres[3] = { 390.0f, 1990.0f, 2550.0f };
}

QvFxLib_VowelCore::QvFxLib_VowelCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    inverseRate = 1.0f / sampleRate;
    dryRamp.reset (sampleRate, QvControlClock::gainGlide);
    modRamp.reset (sampleRate, QvControlClock::gainGlide);

    // The bands get usable coefficients at once. The targets set here last only until the first
    // tick, because currentVowel starts at -1, which matches no row, and so the table's values are
    // taken then.
    for (int k = 0; k < numBands; ++k)
    {
        updateBand (bands[k], constructionCentres[k]);
        centreRamps[k].reset (sampleRate, QvControlClock::formantCentreGlide);
        gainRamps[k].reset (sampleRate, QvControlClock::formantGainGlide);
        centreRamps[k].setTargetValue (firstCentres[k]);
        gainRamps[k].setTargetValue (amplitudeTable[0][k]);
    }

    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_VowelCore::allocate (int maxBlock)
{
    // process writes up to n samples into each row, so maxBlock must be at least the longest block
    // passed to it.
    work.setSize (numBands, maxBlock);
    work.clear();
}

// A band-pass by the bilinear transform with gain 1 at its centre; inverseRate must already be
// current. The limit keeps the angle under pi/2, where the tangent runs to infinity. For 700 Hz at
// 44100 Hz, r is about 0.05, which gives b0 near 0.0071, a1 near -1.976 and a2 near 0.986. The
// filter memory is left alone, so a gliding centre does not interrupt the sound.
void QvFxLib_VowelCore::updateBand (Band& b, float centre) noexcept
{
    b.centre = centre;
    const float r = tanS (belowNyquist (3.1415927f * centre * inverseRate));
    const float h = bandwidthFactor * r;
    const float q = 1.0f / (1.0f + h + r * r);
    b.b0 = h * q;
    b.a1 = 2.0f * (r * r - 1.0f) * q;
    b.a2 = (1.0f - h + r * r) * q;
}

void QvFxLib_VowelCore::setSampleRate (float rate)
{
    sampleRate = rate;
    inverseRate = 1.0f / rate;
    dryRamp.reset (rate, QvControlClock::gainGlide);
    modRamp.reset (rate, QvControlClock::gainGlide);

    for (int k = 0; k < numBands; ++k)
    {
        centreRamps[k].reset (rate, QvControlClock::formantCentreGlide);
        gainRamps[k].reset (rate, QvControlClock::formantGainGlide);
        // The ramp has jumped to its target; a band caught mid-glide would
        // otherwise stay short of it until the vowel next changes.
        updateBand (bands[k], centreRamps[k].getTargetValue() > 0.0f ? centreRamps[k].getTargetValue()
                                                                        : bands[k].centre);
    }
}

void QvFxLib_VowelCore::clearMemory() noexcept
{
    for (auto& b : bands)
        b.s1 = b.s2 = 0.0f;
}

void QvFxLib_VowelCore::reset() noexcept
{
    clearMemory();
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    vowel = 0;
    // Matches no row, so the next tick sets the centre and gain targets anew even if the vowel is
    // the same.
    currentVowel = -1;
    modRamp.setTargetValue (0.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

void QvFxLib_VowelCore::process (float* in, const float* p, int n) noexcept
{
    // Checked now because mixOut later writes its result over the input.
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float m = tickValue (modRamp);

    // The table LFO and its smoother move once per tick, at its start.
    if (! continuesTick())
    {
        const float offset = m * lfo.getValue (p[0]);
        // Nearest integer with ties to even, as the rounding mode gives it.
        const float steps = std::nearbyint (16.0f * offset);
        // The range test comes before the cast, which is undefined for NaN or huge values; those
        // and negative steps count as 0. An offset of 0.2 gives 3.2, rounded to 3, and with vowel
        // 4 the row is 7 % 5 = 2.
        const int n16 = steps >= 0.0f && steps <= 64.0f ? (int) steps : 0;
        const int index = (n16 + vowel) % numVowels;

        if (index != currentVowel)
        {
            for (int k = 0; k < numBands; ++k)
            {
                centreRamps[k].setTargetValue (formantTable[index][k]);
                gainRamps[k].setTargetValue (amplitudeTable[index][k]);
            }
            currentVowel = index;
        }
    }

    // A settled band keeps its coefficients; they are worked out again only while its centre
    // glides.
    for (int k = 0; k < numBands; ++k)
        if (centreRamps[k].isSmoothing())
            updateBand (bands[k], tickValue (centreRamps[k]));

    // The three bands in one loop with their state in locals: each band's
    // step waits on its last, and the other two fill the wait.
    Band b[numBands];
    float* x[numBands];
    for (int k = 0; k < numBands; ++k)
    {
        b[k] = bands[k];
        x[k] = work.getWritePointer (k);
    }

    for (int i = 0; i < n; ++i)
    {
        const float u = in[i];
        for (int k = 0; k < numBands; ++k)
        {
            // The numerator is b0 x (1 - z^-2): the middle coefficient is zero and the last is
            // -b0, so neither needs a field of its own.
            const float y = b[k].b0 * u + b[k].s1;
            b[k].s1 = b[k].s2 - b[k].a1 * y;
            b[k].s2 = -b[k].b0 * u - b[k].a2 * y;
            qvFlushTinyPair (b[k].s1, b[k].s2);
            x[k][i] = y;
        }
    }

    // Has to come before the finite check at the end, which reads the members and not these
    // locals.
    for (int k = 0; k < numBands; ++k)
        bands[k] = b[k];

    const float g1 = tickValue (gainRamps[0]);
    const float g2 = tickValue (gainRamps[1]);
    const float g3 = tickValue (gainRamps[2]);
    float* w = work.getWritePointer (0);
    const float* x2 = work.getReadPointer (1);
    const float* x3 = work.getReadPointer (2);
    const float g[numBands] = { g1, g2, g3 };
    // With steady gains, one constant per band will do. Row 0 doubles as the output, so it is
    // scaled before the other two are added.
    if (settlesAtOnce || (g1 == gainRamps[0].applied && g2 == gainRamps[1].applied && g3 == gainRamps[2].applied))
    {
        for (int k = 0; k < numBands; ++k)
            gainRamps[k].applied = g[k];
        QvFxMod::scale (w, n, g1);
        for (int i = 0; i < n; ++i)
            w[i] += g2 * x2[i] + g3 * x3[i];
    }
    else
    {
        // A new vowel's gains move across the tick, band by band.
        for (int k = 0; k < numBands; ++k)
            applyTickGain (work.getWritePointer (k), n, gainRamps[k].applied, g[k]);
        for (int i = 0; i < n; ++i)
            w[i] += x2[i] + x3[i];
    }

    QvFxMod::scale (w, n, 3.0f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);

    // One non-finite state makes the whole sum non-finite. Left in the recursion it would spoil
    // the following blocks too, so the memory is emptied.
    if (! inputFinite || ! std::isfinite (bands[0].s1 + bands[1].s1 + bands[2].s1 + bands[0].s2 + bands[1].s2 + bands[2].s2))
        clearMemory();
}

void QvFxLib_VowelProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 1: forBothCores ([m = levelSkew (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        // The cast cuts down, so 0.5 gives row 2, 0.99 gives 3 and only a full knob gives 4. The
        // cores take it up at their next tick.
        case 2: forBothCores ([k = juce::jlimit (0, 4, (int) (4.0f * v))] (auto& c) { c.vowel = k; }); break;
        default: applySharedControl (index, value); break;
    }
}
