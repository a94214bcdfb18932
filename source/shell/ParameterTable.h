#pragma once

#include "shell/QvDisplayKind.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The panel section a parameter belongs to; the load locks keep the output
// and ducker sections.
enum class QvSection
{
    input, delay, postFilter, fxSlot1, fxSlot2, modulation, ducker, output
};

// The randomizer switch that writes a parameter. The delay engine, post
// filter and modulation-source blocks follow a selector: a row of theirs
// names the selection (engine, filter type, source type) it belongs to.
enum class QvRandomBlock
{
    none, input, delayEngine, delayFeedback, delayOutput, postFilter, modSource1, modSource2, fxSlot1, fxSlot2, ducker
};

// How the randomizer treats a row of its block. A row it keeps still takes
// its draw, so the draws of the rows after it do not shift.
enum class QvRandomRule
{
    write,
    keep,              // drawn, never written (a performance gesture)
    ignoresModSwitch,  // a modulation amount written even while the amount switch is off
};

// Everything the plug-in knows of one parameter.
struct ParameterRow
{
    juce::String identifier, displayName;
    float max = 1.0f, step = 0.0f, def = 0.0f;
    QvSection section = QvSection::input;
    QvDisplayKind display = QvDisplayKind::none;
    QvRandomBlock randomBlock = QvRandomBlock::none;
    int selection = -1;   // for a block that follows a selector; -1 otherwise
    QvRandomRule randomRule = QvRandomRule::write;
    // What a stored state, preset or snapshot that lacks the parameter loads,
    // in the units of def. Every file stored before the row existed lacks
    // it, so this is the value that keeps an old session sounding as it did
    // (often, but not always, the default).
    float whenAbsent = 0.0f;
};

// The one fixed list of the plug-in's parameters. The row number is the
// parameter index (host order, and the order of state, snapshot and
// randomizer writes); everything else finds a parameter by its identifier,
// so a row may be inserted anywhere within its section.
struct ParameterTable
{
    // How many rows the plug-in's table has, counted from its rows.
    static const int numParameters;

    // The plug-in's rows, numbered families ("mtap_tap" 1..8) expanded.
    static std::vector<ParameterRow> standardRows();

    // The row of a standard identifier, or nullptr.
    static const ParameterRow* standardRowOf (const juce::String& identifier);

    std::vector<ParameterRow> rows;
    juce::Array<juce::String> identifiers;
    juce::Array<juce::String> displayNames;
    juce::Array<juce::NormalisableRange<float>> ranges;
    juce::Array<float> defaults;

    // The plug-in's table, or any rows (a test's, with a row inserted).
    void build() { build (standardRows()); }
    void build (std::vector<ParameterRow> tableRows);

    // Index of an identifier, or -1.
    int indexOf (const juce::String& identifier) const { return identifiers.indexOf (identifier); }

    // The normalised value of row index in a stored state or preset element
    // (an attribute) or in a snapshot (a property): the stored number, or the
    // row's whenAbsent where there is none.
    float storedValue (int index, const juce::XmlElement& stored) const;
    float storedValue (int index, const juce::ValueTree& stored) const;
    float normalisedWhenAbsent (int index) const;

    // The indices the randomizer writes (or draws for) in a block at a
    // selection, in table order; empty for a selection the block lacks.
    std::vector<int> randomBlockRows (QvRandomBlock block, int selection = -1) const;
};
