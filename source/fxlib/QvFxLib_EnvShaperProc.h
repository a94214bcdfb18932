#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "EnvShaper" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_EnvShaperProc : public QvFxLib_BlankProc
{
};
