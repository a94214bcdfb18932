#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "EnvDelay" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_EnvDelayProc : public QvFxLib_BlankProc
{
};
