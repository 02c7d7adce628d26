// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's own folders, as the desktop names them.
#include <string>

namespace platform::folders {

// $HOME, else the home of the user's account.
std::string Home();
// Where the user keeps music: the desktop's Music folder (XDG_MUSIC_DIR in
// user-dirs.dirs, as `xdg-user-dir MUSIC` answers), else ~/Music if it
// exists, else the home folder.
std::string Music();

}  // namespace platform::folders
