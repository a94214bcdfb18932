#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "PingPong" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_PingPongDelayProc : public QvFxLib_BlankProc
{
};
