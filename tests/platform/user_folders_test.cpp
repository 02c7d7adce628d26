// SPDX-License-Identifier: GPL-3.0-or-later
// The user's Music folder, as the desktop names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/user_folders.h"
#include "tests/platform/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(UserFolders, MusicIsTheDesktopsElseHomeMusicElseHome) {
    const struct {
        const char* dirs;       // user-dirs.dirs, or nullptr for none
        const char* makeFolder;  // a folder to make under the home, or nullptr
        const char* answer;      // under the home; "" for the home itself
    } cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "Musik", "/Musik"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"$HOME/Audio\" \n",
         "Audio", "/Audio"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", "Music", "/Music"},   // a desktop without one names the home
        {"XDG_MUSIC_DIR=\"$HOME/Gone\"\n", "Music", "/Music"},
        {nullptr, "Music", "/Music"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        TempDir home;
        fs::create_directories(home / ".config");
        if (c.dirs) std::ofstream(home / ".config/user-dirs.dirs") << c.dirs;
        if (c.makeFolder) fs::create_directories(home / c.makeFolder);
        ScopedEnv homeEnv("HOME", home.path());
        ScopedEnv configEnv("XDG_CONFIG_HOME", home / ".config");
        EXPECT_EQ(platform::folders::Music(), home.path() + c.answer) << (c.dirs ? c.dirs : "no user-dirs.dirs");
    }
}

}  // namespace
