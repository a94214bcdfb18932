#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Random Pan" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_RndPannerProc : public QvFxLib_BlankProc
{
};
