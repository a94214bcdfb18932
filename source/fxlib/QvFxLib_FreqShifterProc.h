#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Freq Shift" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_FreqShifterProc : public QvFxLib_BlankProc
{
};
