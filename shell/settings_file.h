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
bool WriteWaveSettings(const wave::WaveSettings& settings);

// Reads every key into the session, sets the Wave Type check marks.
void LoadSettings(session::Session& session, platform::WindowHandle mainWindow);
// False when the file could not take them; nothing is tried when the file
// was refused at start-up.
bool SaveSettings(const session::Session& session);
// The file was there at start-up but could not be used: nothing is kept.
bool SettingsRefused();
// The box that says so, once, after the window is shown.
void ReportRefusedSettings(platform::WindowHandle mainWindow);
// The box of a shutdown whose writes the file did not take.
void ReportUnsavedSettings();

}  // namespace shell
