// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/lamp.h"

#include "resources/control_ids.h"
#include "wave/wave_player.h"

namespace shell {

namespace {

// Loads, places and draws the lamp beside the Drop button that shows whether the wave engine is
// recording, playing or idle. The three bitmaps are shared by loading, drawing and deleting, and
// DrawLamp draws at the corner that PlaceLamp stores in lampRect.
constexpr int kLampSize = 16;

platform::Bitmap* offBitmap = nullptr;
platform::Bitmap* recBitmap = nullptr;
platform::Bitmap* playBitmap = nullptr;

// The reference lets the caller's pointer be cleared, so a repeated delete does nothing and a
// later draw shows no lamp.
void Release(platform::Bitmap*& b) {
    if (b) platform::Ui().DeleteBitmap(b);
    b = nullptr;
}

}  // namespace

void LoadLampBitmaps() {
    DeleteLampBitmaps();  // a second load must not leak the first
    offBitmap = platform::Ui().LoadBitmap("WAVE_OFF_BMP");
    recBitmap = platform::Ui().LoadBitmap("WAVE_REC_BMP");
    playBitmap = platform::Ui().LoadBitmap("WAVE_PLAY_BMP");
}

void DeleteLampBitmaps() {
    Release(offBitmap);
    Release(recBitmap);
    Release(playBitmap);
}

void PlaceLamp(wave::WavePlayer& wave, platform::WindowHandle mainWindow) {
    const platform::Rect drop = platform::Ui().ControlRect(mainWindow, ids::kWaveDrop);
    // For a button with right edge 100 and top 40, the lamp spans 115 to 131 across and 45 to 61
    // down.
    wave.lampRect.left = drop.right + 15;
    wave.lampRect.top = drop.top + 5;
    wave.lampRect.right = wave.lampRect.left + kLampSize;
    wave.lampRect.bottom = wave.lampRect.top + kLampSize;
}

void DrawLamp(wave::WavePlayer& wave, platform::PaintTarget* target) {
    using wave::WaveState;
    platform::Bitmap* b = wave.state == wave::WaveState::Recording ? recBitmap
                        : wave.state == wave::WaveState::Playing   ? playBitmap
                                                             : offBitmap;
    // A bitmap that could not be loaded shows nothing.
    if (b && target) platform::Ui().DrawBitmap(target, b, wave.lampRect.left, wave.lampRect.top);
}

}  // namespace shell
