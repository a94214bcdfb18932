#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Pitch Shift" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_PitchShifterProc : public QvFxLib_BlankProc
{
};
