#include "engine/QvEcho3_MainEngine.h"
#include "shell/ParameterTable.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace QvParameterRoutesTest
{
// Every parameter of the table reaches exactly one receiver: the engine or
// one of its stages claims its identifier, or the shell or the editor acts on
// it alone. A mistyped identifier in a stage's routes leaves a parameter with
// no receiver (and the stage claiming a name the table lacks), which fails
// here instead of leaving a knob dead.
namespace
{
// Identifiers the engine leaves to others: the bypass fade is the shell's;
// the editor has none of its own today. Two rows are read by nothing at all:
// the shell saves, restores and snapshots them like any other.
const std::vector<std::string> shellOwn = { "output_bypass" };
const std::vector<std::string> editorOwn = {};
const std::vector<std::string> storedOnly = { "formant_timeoffset", "pm_holdlevel" };

std::map<std::string, std::vector<std::string>> receiversByIdentifier (QvEcho3_MainEngine& engine)
{
    std::map<std::string, std::vector<std::string>> receivers;
    const auto claim = [&receivers] (const char* receiver, const std::vector<juce::String>& ids)
    {
        for (const auto& id : ids)
            receivers[id.toStdString()].push_back (receiver);
    };

    claim ("engine", engine.getParameterRoutes().identifiers());
    claim ("input stage", engine.getInputStage().getParameterRoutes().identifiers());
    claim ("modulation stage", engine.getModulationStage().getParameterRoutes().identifiers());
    claim ("delay stage", engine.getDelayStage().getParameterRoutes().identifiers());
    claim ("effect slot 1", engine.getFxSlot (0).getParameterRoutes().identifiers());
    claim ("effect slot 2", engine.getFxSlot (1).getParameterRoutes().identifiers());
    claim ("post filter", engine.getPostFilterStage().getParameterRoutes().identifiers());
    for (const auto& id : shellOwn)
        receivers[id].push_back ("shell");
    for (const auto& id : editorOwn)
        receivers[id].push_back ("editor");
    for (const auto& id : storedOnly)
        receivers[id].push_back ("the stored state alone");
    return receivers;
}
} // namespace

TEST (ParameterRoutes, EveryParameterHasExactlyOneReceiverAndNoReceiverClaimsAnUnknownIdentifier)
{
    ParameterTable table;
    table.build();
    QvEcho3_MainEngine engine;
    engine.initialise();

    auto receivers = receiversByIdentifier (engine);

    for (const auto& id : table.identifiers)
    {
        const auto found = receivers.find (id.toStdString());
        if (found == receivers.end())
        {
            ADD_FAILURE() << id << " reaches no receiver";
            continue;
        }
        EXPECT_EQ (found->second.size(), 1u) << id << " is claimed by " << found->second.size() << " receivers, the first "
                                             << found->second.front();
        receivers.erase (found);
    }

    for (const auto& [id, claimedBy] : receivers)
        ADD_FAILURE() << claimedBy.front() << " claims " << id << ", which is no parameter";
}

// Automation may arrive on the audio thread: handing any parameter to the
// engine looks it up and posts it without touching the heap.
TEST (ParameterRoutes, RoutingEveryParameterAllocatesNothing)
{
    ParameterTable table;
    table.build();
    QvEcho3_MainEngine engine;
    engine.initialise();

    AllocationCounter counter;
    for (int i = 0; i < table.identifiers.size(); ++i)
        engine.parameterChanged (table.identifiers.getReference (i), table.defaults[i]);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace QvParameterRoutesTest
