#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

// The "OverDrive" effect. Not built yet: it passes the audio through like "None".
class QvFxLib_OverDriveProc : public QvFxLib_BlankProc
{
};
