// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pixel data written by make_bitmaps.py (0xRRGGBB, row by row from the top).
namespace resources {

extern const unsigned kWaveOffPixels[256];
extern const unsigned kWaveRecPixels[256];
extern const unsigned kWavePlayPixels[256];
extern const int kIconSize;  // the icon is square
extern const unsigned kIconPixels[32 * 32];

}  // namespace resources
