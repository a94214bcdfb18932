#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Comb" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_CombProc : public QvFxLib_BlankProc
{
};
