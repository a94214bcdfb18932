#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Compressor" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_QvCompressorProc : public QvFxLib_BlankProc
{
};
