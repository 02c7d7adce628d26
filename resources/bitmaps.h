// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pixel data written by make_bitmaps.py (0xRRGGBB, row by row from the top).
namespace resources {

extern const unsigned kWaveOffPixels[256];
extern const unsigned kWaveRecPixels[256];
extern const unsigned kWavePlayPixels[256];
// The same lamps on 32 x 32, for a lamp drawn twice as large or on a screen scaled to 200 %.
extern const unsigned kWaveOffPixels2x[1024];
extern const unsigned kWaveRecPixels2x[1024];
extern const unsigned kWavePlayPixels2x[1024];
extern const int kIconSize;  // the icon is square
extern const unsigned kIconPixels[32 * 32];

}  // namespace resources
