// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the "cdaudio" device plays, chosen while the program runs: a path (a
// drive's device node, a disc image, an audio file, a folder of them), the
// first CD drive or the built-in demo disc; and the names the source gives its
// disc and its tracks. A new source is a disc change: the drive stops, and the
// transport reads the new disc as it reads any disc put in.
#include <string>

namespace platform {

class CdSourceBackend {
public:
    virtual ~CdSourceBackend() = default;

    // False, with `reason` in plain words, when it cannot be read; the source
    // in the drive then stays.
    virtual bool OpenPath(const std::string& path, std::string* reason) = 0;
    // The first CD drive; false when there is none. `devicePath` gets its node.
    virtual bool OpenFirstDrive(std::string* devicePath, std::string* reason) = 0;
    virtual void OpenDemoDisc() = 0;
    virtual bool HasDrive() = 0;
    // LENTARO_CD named the source at start, so the program does not choose one.
    virtual bool ChosenByEnvironment() = 0;
    // Empty when the source has no such name.
    virtual std::string DiscTitle() = 0;
    virtual std::string TrackTitle(int track) = 0;  // 1-based
};

// Until one is installed, a backend that opens nothing and knows no drive.
void InstallCdSourceBackend(CdSourceBackend* backend);
CdSourceBackend& CdSources();

}  // namespace platform
