#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Delay" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_SimpleDelayProc : public QvFxLib_BlankProc
{
};
