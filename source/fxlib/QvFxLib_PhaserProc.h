#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "Phaser" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_PhaserProc : public QvFxLib_BlankProc
{
};
