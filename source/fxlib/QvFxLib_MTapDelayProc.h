#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "M-Tap" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_MTapDelayProc : public QvFxLib_BlankProc
{
};
