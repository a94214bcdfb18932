#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "HPLP" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_OnePoleFilterProc : public QvFxLib_BlankProc
{
};
