#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Ring Mod" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_RingModProc : public QvFxLib_BlankProc
{
};
