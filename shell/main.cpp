// SPDX-License-Identifier: GPL-3.0-or-later
// The program a user runs: Qt windows, ALSA sound, the disc player on real
// time, then the start-up sequence and the event loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disc/disc_player.h"
#include "disc/source_switch.h"
#include "platform/alsa/alsa_wave_backend.h"
#include "platform/qt/qt_window_system.h"
#include "shell/close_signals.h"
#include "shell/open_source.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // A signal from here on waits in a pipe until the window system watches it,
    // so a close asked for by one goes through the ordinary shutdown (settings
    // saved, temporary files deleted), even from a box shown at start-up.
    shell::InstallCloseSignals();

    auto ui = platform::qt::CreateQtWindowSystem(argc, argv);
    if (!ui) return shell::kExitStartFailed;  // no display; the reason is on standard error
    platform::InstallWindowSystem(ui.get());

    platform::alsa::AlsaWaveBackend::Install();

    const char* lentaroCd = std::getenv("LENTARO_CD");
    auto disc = platform::disc::CreateDiscPlayer(lentaroCd, platform::SteadyClock());
    platform::InstallCdAudioBackend(disc.get());
    platform::disc::SourceSwitch sources(*disc, lentaroCd != nullptr && *lentaroCd != '\0');
    platform::InstallCdSourceBackend(&sources);

    // What is left once Qt has taken its own options: the source to open
    // (`lentaro PATH`, as a file manager starts it).
    const std::string argument = argc > 1 && argv[1][0] != '\0' ? shell::SourcePathOf(argv[1]) : std::string();
    const int exitCode = shell::RunLentaro(argument);

    // The disc player's thread stops before the window system goes.
    platform::InstallCdSourceBackend(nullptr);
    platform::InstallCdAudioBackend(nullptr);
    disc.reset();
    return exitCode;
}
