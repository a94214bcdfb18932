#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Chorus" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_ChorusProc : public QvFxLib_BlankProc
{
};
