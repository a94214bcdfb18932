#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Tremolo/Pan" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_TremoloPanProc : public QvFxLib_BlankProc
{
};
