// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/lamp.h"

#include "resources/control_ids.h"

namespace shell {

namespace {

constexpr int kLampSize = 16;

platform::Bitmap* offBitmap = nullptr;
platform::Bitmap* recBitmap = nullptr;
platform::Bitmap* playBitmap = nullptr;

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

platform::Rect LampRect(platform::WindowHandle mainWindow) {
    const platform::Rect drop = platform::Ui().ControlRect(mainWindow, ids::kWaveDrop);
    platform::Rect lamp;
    lamp.left = drop.right + 15;
    lamp.top = drop.top + 5;
    lamp.right = lamp.left + kLampSize;
    lamp.bottom = lamp.top + kLampSize;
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
    platform::Ui().DrawBitmap(target, b, lamp.left, lamp.top);
}

}  // namespace shell
