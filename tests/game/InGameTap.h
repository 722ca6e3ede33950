#pragma once
// Taps on an in-game screen (see ScreenTap.h).

#include "ScreenTap.h"
#include "game/modes/InGamePanel.h"
