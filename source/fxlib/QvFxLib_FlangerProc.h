#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Flanger" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_FlangerProc : public QvFxLib_BlankProc
{
};
