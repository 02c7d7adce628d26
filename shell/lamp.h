// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave status lamp: a 16 x 16 picture right of the Drop button, grey while
// the wave engine is idle, red while it records, green while it plays.
#include "platform/window_system.h"
#include "wave/wave_player.h"

namespace shell {

void LoadLampBitmaps();
void DeleteLampBitmaps();
// Where the lamp sits: beside the Drop button of the main window.
platform::Rect LampRect(platform::WindowHandle mainWindow);
// Asks for the lamp to be drawn again, after a change of the wave state.
void InvalidateLamp(platform::WindowHandle mainWindow);
// Draws the bitmap of `state` at the lamp's place.
void DrawLamp(wave::WaveState state, platform::WindowHandle mainWindow, platform::PaintTarget* target);

}  // namespace shell
