// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cue sheet read as text: the files it names, the tracks in each and their
// titles. Pure parsing; nothing is opened here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::disc {

struct CueTrack {
    int number = 0;
    bool audio = true;      // AUDIO; data tracks are laid out but not played
    uint32_t start = 0;     // INDEX 01, in sectors (1/75 s) from the start of its file
    std::string title;      // TITLE, or empty
    std::string performer;  // PERFORMER, or empty
};

struct CueFile {
    std::string name;       // as written, relative to the cue sheet's folder
    bool raw = false;       // BINARY or MOTOROLA: headerless 16-bit stereo
    bool bigEndian = false; // MOTOROLA
    std::vector<CueTrack> tracks;
};

struct CueSheet {
    std::string title;
    std::string performer;
    std::vector<CueFile> files;
};

// False, with `reason` in plain words, when the text is not a cue sheet this
// program can lay out (no FILE, a track outside a FILE, no INDEX 01, times
// that go backwards, a data mode whose sectors are not 2352 bytes).
bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* reason);

}  // namespace platform::disc
