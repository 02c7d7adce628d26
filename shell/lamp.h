// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave status lamp: a 16 x 16 picture right of the Drop button, grey while
// the wave engine is idle, red while it records, green while it plays.
#include "platform/window_system.h"

namespace wave { class WavePlayer; }

namespace shell {

void LoadLampBitmaps();
void DeleteLampBitmaps();
// Recomputes wave.lampRect from the Drop button's place in the main window.
void PlaceLamp(wave::WavePlayer& wave, platform::WindowHandle mainWindow);
// Draws the bitmap of the current wave state at wave.lampRect.
void DrawLamp(wave::WavePlayer& wave, platform::PaintTarget* target);

}  // namespace shell
