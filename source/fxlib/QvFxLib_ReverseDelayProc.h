#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "RvrsDelay" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_ReverseDelayProc : public QvFxLib_BlankProc
{
};
