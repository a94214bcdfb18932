#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Gate" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_GateProc : public QvFxLib_BlankProc
{
};
