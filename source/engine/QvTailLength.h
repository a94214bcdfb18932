#pragma once

#include <functional>

// How long the plug-in may go on sounding after its input falls silent, in
// seconds, until its output is below -60 dBFS: infinite where the delay's
// feedback sustains (a loop gain of 1 or more, or PM's hold). Worked out from
// the settings, never measured, and on the safe side: each loop is taken at
// its longest pass and its largest gain (modulation at its peak, the feedback
// filters at the frequency they pass best), the make-up gains and what an
// engine sums at its output raise the level the tail starts from, and the
// stages in series add their tails.
//
// plainValue gives a parameter's plain value by identifier, as the stages
// receive it; tempo is the host tempo the synced times follow; sampleRate
// the rate the filters run at (44100 Hz if not known yet). Reads only,
// allocates nothing: for any thread.
double qvTailSeconds (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate);
