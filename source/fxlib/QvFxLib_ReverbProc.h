#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Reverb" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_ReverbProc : public QvFxLib_BlankProc
{
};
