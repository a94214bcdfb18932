#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Formant" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_VowelProc : public QvFxLib_BlankProc
{
};
