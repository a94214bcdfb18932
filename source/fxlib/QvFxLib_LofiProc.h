#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Lofi" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_LofiProc : public QvFxLib_BlankProc
{
};
