// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a control sits once its window has grown past the template's size.
// Both window backends place controls through this, so a rectangle a test
// reads is the same on either.
#include "platform/window_system.h"

namespace platform {

// `atTemplate` is the control's rectangle in a client area of the template's
// size (`templateW` x `templateH` pixels). Every edge moves in proportion to
// the client area, so the panes keep their shape and fill the window; a
// client area smaller than the template keeps the template's layout.
Rect GrowRect(const Rect& atTemplate, int templateW, int templateH, int clientW, int clientH);

// The lamp's side for a Drop button `buttonHeight` pixels high, where
// `templateButtonHeight` is its height at the template's size: a whole
// multiple of the pictures' 16 pixels, so each pixel stays a sharp square.
int LampSide(int buttonHeight, int templateButtonHeight);

}  // namespace platform
