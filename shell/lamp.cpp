// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/lamp.h"

#include <algorithm>

#include "resources/control_ids.h"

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

// The lamp grows with the window in whole multiples of its pictures, about two
// thirds of the Drop button's height, so its pixels stay sharp squares.
platform::Rect LampRect(platform::WindowHandle mainWindow) {
    const platform::Rect drop = platform::Ui().ControlRect(mainWindow, ids::kWaveDrop);
    const int times = std::max(1, (drop.bottom - drop.top) * 2 / 3 / kLampSize);
    const int side = kLampSize * times;
    platform::Rect lamp;
    lamp.left = drop.right + 15 * times;
    lamp.top = drop.top + 5 * times;
    lamp.right = lamp.left + side;
    lamp.bottom = lamp.top + side;
    return lamp;
}

void InvalidateLamp(platform::WindowHandle mainWindow) {
    const platform::Rect lamp = LampRect(mainWindow);
    platform::Ui().Invalidate(mainWindow, &lamp, false);
}

void DrawLamp(wave::WaveState state, platform::WindowHandle mainWindow, platform::PaintTarget* target) {
    platform::Bitmap* b = state == wave::WaveState::Recording ? recBitmap
                        : state == wave::WaveState::Playing   ? playBitmap
                                                              : offBitmap;
    // A bitmap that could not be loaded shows nothing.
    if (!b || !target) return;
    const platform::Rect lamp = LampRect(mainWindow);
    platform::Ui().DrawBitmap(target, b, lamp.left, lamp.top, lamp.right - lamp.left);
}

}  // namespace shell
