/*
 * Times whole-plug-in processing at six rate and block pairings, and supplies the program's main.
 */
#include "ProcessorBench.h"

// The whole plug-in with its default patch.
static void BM_ProcessorDefaultPatch (benchmark::State& state)
{
    // The empty callback changes no parameter after prepareToPlay.
    runProcessorBenchmark (state, [] (Qvecho3AudioProcessor&) {});
}

BENCHMARK (BM_ProcessorDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
