// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings in "LENTARO.INI": read once at start-up, written once at
// shutdown, each time whole.
#include "platform/window_system.h"
#include "session/session.h"
#include "wave/wave_settings.h"

namespace shell {

// The wave settings as the file holds them; a value that is missing or out of
// its range is its default.
wave::WaveSettings ReadWaveSettings();
void WriteWaveSettings(const wave::WaveSettings& settings);

// Reads every key into the session, sets the Wave Type check marks.
void LoadSettings(session::Session& session, platform::WindowHandle mainWindow);
void SaveSettings(const session::Session& session);

}  // namespace shell
