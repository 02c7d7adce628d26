// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace platform::folders {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The value of XDG_MUSIC_DIR in user-dirs.dirs, with $HOME put in; empty when
// the file does not name one. The file is shell text of one known shape:
// XDG_MUSIC_DIR="$HOME/Music" (or an absolute path), nothing else is expanded.
std::string DesktopMusicFolder(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = config && config[0] == '/' ? config : home + "/.config";
    std::ifstream in(folder + "/user-dirs.dirs");
    std::string line, found;
    while (std::getline(in, line)) {
        const size_t key = line.find_first_not_of(" \t");
        if (key == std::string::npos || line.compare(key, 14, "XDG_MUSIC_DIR=") != 0) continue;
        std::string value = line.substr(key + 14);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') found = value;
    }
    return found;
}

}  // namespace

std::string Home() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    }
    return "/";
}

std::string Music() {
    const std::string home = Home();
    const std::string desktop = DesktopMusicFolder(home);
    // A desktop that names the home itself has no Music folder set up.
    if (IsFolder(desktop) && desktop != home && desktop != home + "/") return desktop;
    if (IsFolder(home + "/Music")) return home + "/Music";
    return home;
}

}  // namespace platform::folders
