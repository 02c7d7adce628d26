#pragma once
// Keyboard navigation of the main window: Tab and Shift+Tab move through the
// controls 201..217 by id, skipping disabled ones and wrapping at both ends;
// Enter commits a typed time. Every key still reaches its control.
#include "platform/window_system.h"

constexpr int kFirstRingId = 201;
constexpr int kRingSize = 17;

void InstallFocusRing(platform::WindowHandle mainWindow);
// The key filter shared by the 17 controls; always passes the key on.
bool FocusRingProc(platform::WindowHandle mainWindow, int controlId, const platform::KeyEvent& key);
// Gives the focus to `id`, or, when it is disabled, to the next enabled control
// of the ring, so that the focus never rests on a disabled control.
void FocusControl(platform::WindowHandle mainWindow, int id);
