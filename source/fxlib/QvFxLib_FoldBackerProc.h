#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Clipper" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_FoldBackerProc : public QvFxLib_BlankProc
{
};
