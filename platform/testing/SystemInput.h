// Mouse input handed to Qt the way the window system hands it, for tests of what Qt itself makes of it
// (the widget under the point, double clicks paired from presses). In the testing library.
#pragma once

#include "platform/controls/Controls.h"

// A press or a release at client coordinates of the control; time is the input clock in milliseconds,
// which the caller advances.
void SendSystemMouse(TControl* control, bool press, TPoint pos, Cardinal time, TMouseButton button = mbLeft);
