// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/path_source.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "disc/audio_file_disc.h"
#include "disc/cdio_disc.h"
#include "disc/cue_disc.h"

namespace platform::disc {

namespace {

namespace fs = std::filesystem;

// What a failed stat, open or access says, in the words a user would use.
std::string PlainError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "no such file";
        case EACCES:
        case EPERM: return "Lentaro may not read it";
        case ENOMEDIUM: return "no disc in the drive";
        default: {
            std::string text = std::strerror(error);
            // Lower case, to match the fixed phrases above.
            if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            return text;
        }
    }
}

std::unique_ptr<DiscSource> OpenFolder(const std::string& path, std::string* reason) {
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        // Each entry has an error of its own, so one whose type cannot be read is left out and
        // does not fail the whole folder.
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    if (error) {
        *reason = PlainError(error.value());
        return nullptr;
    }
    // A directory is listed in no set order, so the sort decides the track numbers. It compares
    // characters, not numbers: "10.flac" comes before "2.flac".
    std::sort(files.begin(), files.end());
    // Covers, playlists and notes beside the music are no tracks.
    std::string why;
    auto disc = AudioFileDisc::Open(files, true, &why);
    if (!disc) {
        *reason = why == AudioFileDisc::kNoAudioFiles ? "the folder holds no audio files"
                                      : "the folder holds an audio file that does not decode (" + why + ")";
        return nullptr;
    }
    std::vector<std::string> titles;
    // Tracks are numbered from 1. The titles are gathered first because SetTitles takes the disc's
    // and the tracks' names in one call.
    for (int t = 1; t <= disc->TrackCount(); ++t) titles.push_back(disc->TitleOrName(t));
    disc->SetTitles(fs::path(path).filename().string(), std::move(titles));
    return disc;
}

// libcdio opens any device node; only a CD drive answers this.
bool IsCdDrive(const std::string& path) {
    // O_NONBLOCK lets a drive be opened with no disc in it, so an empty drive is still recognised
    // as one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    // Other devices refuse this request with -1. The answer's bits do not matter here, just that
    // there is one.
    const bool drive = ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
    close(fd);
    return drive;
}

// Upper and lower case count as the same in the path, but `extension` must be given in lower case
// with its dot: "DISC.CUE" matches ".cue".
bool HasExtension(const std::string& path, const char* extension) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == extension;
}

std::unique_ptr<DiscSource> OpenAudioFile(const std::string& path, std::string* reason) {
    std::string why;
    // The flag is false here and true for a folder: a file the user named must itself be audio,
    // while strays in a folder are passed over.
    auto disc = AudioFileDisc::Open({path}, false, &why);
    if (!disc) {
        *reason = why;
        return nullptr;
    }
    // A disc of one track: the disc goes by the file name without its extension, the track by its
    // own title or name.
    disc->SetTitles(fs::path(path).stem().string(), {disc->TitleOrName(1)});
    return disc;
}

// An image without a title of its own goes by its file's name.
std::unique_ptr<DiscSource> NamedAfterFile(std::unique_ptr<DiscSource> disc, const std::string& path) {
    // A null disc passes straight through, so a failed open reaches the caller with its reason
    // intact. The track titles are read back and handed in again, because SetTitles takes both
    // together.
    if (disc && disc->DiscTitle().empty()) {
        std::vector<std::string> tracks;
        for (int t = 1; t <= disc->TrackCount(); ++t) tracks.push_back(disc->TrackTitle(t));
        disc->SetTitles(fs::path(path).stem().string(), std::move(tracks));
    }
    return disc;
}

}  // namespace

// Sorts the path by what it is before any reader sees it: folder, device node, then regular file.
// Regular files go by cue sheet, other disc image, and at last audio file, so an unknown extension
// is tried as audio.
std::unique_ptr<DiscSource> OpenPathSource(const std::string& path, std::string* reason) {
    struct stat info{};
    // If stat fails, access is not called, so errno belongs to whichever of the two failed. stat
    // follows links, so a link to a folder counts as a folder.
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), R_OK) != 0) {
        *reason = PlainError(errno);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) return OpenFolder(path, reason);
    if (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)) {
        if (IsCdDrive(path)) return CdioDisc::Open(path, CdioDisc::Kind::Drive, reason);
        *reason = "not a CD drive";
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        // A pipe or a socket would block the read for good.
        *reason = "neither a file, a folder nor a CD drive";
        return nullptr;
    }
    if (info.st_size == 0) {
        *reason = "the file is empty";
        return nullptr;
    }
    // libcdio takes the data of a cue sheet from a file named like the sheet,
    // whatever its FILE lines say, and reads one file only: sheets are laid out here.
    if (HasExtension(path, ".cue")) return NamedAfterFile(CueDisc::Open(path, reason), path);
    if (IsDiscImagePath(path)) {
        auto disc = CdioDisc::Open(path, CdioDisc::Kind::Image, reason);
        // Replaces whatever reason the image reader gave with one plain sentence.
        if (!disc) *reason = "not a disc image Lentaro can read";
        return NamedAfterFile(std::move(disc), path);
    }
    return OpenAudioFile(path, reason);
}

bool AnyCdDrive() {
    QuietCdio();
    char** drives = cdio_get_devices(DRIVER_DEVICE);
    // The list ends with a null pointer, so a null first entry means no drives. The drive is not
    // opened here, so true does not promise that OpenFirstDrive will succeed.
    const bool any = drives && drives[0];
    if (drives) cdio_free_device_list(drives);
    return any;
}

std::unique_ptr<DiscSource> OpenFirstDrive(std::string* devicePath) {
    QuietCdio();
    char** drives = cdio_get_devices(DRIVER_DEVICE);
    if (!drives) return nullptr;
    std::unique_ptr<DiscSource> disc;
    if (drives[0]) {
        std::string ignored;
        // The first drive in the list is the one tried; if it does not open, the result is null
        // even when others follow. Its reason is dropped, since the caller gets no place for it.
        disc = CdioDisc::Open(drives[0], CdioDisc::Kind::Drive, &ignored);
        if (disc && devicePath) *devicePath = drives[0];
    }
    // The device name belongs to this list, so it must be copied into devicePath before the list
    // is freed.
    cdio_free_device_list(drives);
    return disc;
}

}  // namespace platform::disc
