/*
 * Turns a path, or the first drive found, into a disc source. The kind of file system entry
 * decides which opener gets it: folders and plain audio files go to AudioFileDisc, disc images and
 * drives to CdioDisc. The checks run from the cheapest to the actual decoding, so a path that
 * cannot work is refused with a reason before a decoder sees it.
 */
#include "platform/disc/path_source.h"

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

#include "platform/disc/audio_file_disc.h"
#include "platform/disc/cdio_disc.h"

namespace platform::disc {

namespace {

std::unique_ptr<DiscSource> OpenFolder(const std::string& path, std::string* reason) {
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        // An entry whose type cannot be read is passed over and does not fail the folder.
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    if (error) {
        *reason = error.message();
        return nullptr;
    }
    // The directory gives its entries in no set order; sorting fixes the track numbers. Names
    // compare as bytes, so 10.wav comes before 2.wav.
    std::sort(files.begin(), files.end());
    // Covers, playlists and notes beside the music are no tracks.
    auto disc = AudioFileDisc::Open(files, true, reason);
    if (!disc) *reason = "the folder holds " + *reason;
    return disc;
}

// libcdio opens any device node; only a CD drive answers this.
bool IsCdDrive(const std::string& path) {
    // O_NONBLOCK lets a drive open even with no disc in it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool drive = ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
    close(fd);
    return drive;
}

}  // namespace

std::unique_ptr<DiscSource> OpenPathSource(const std::string& path, std::string* reason) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    if (access(path.c_str(), R_OK) != 0) {
        *reason = std::strerror(errno);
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
    // Images are told by their path and must be taken out before the audio decoder gets the file.
    if (IsDiscImagePath(path)) return CdioDisc::Open(path, CdioDisc::Kind::Image, reason);
    if (info.st_size == 0) {
        *reason = "the file is empty";
        return nullptr;
    }
    // AudioFileDisc starts its reason with the path, a colon and a space; those path.size() + 2
    // characters are cut off below.
    std::string why;
    if (auto disc = AudioFileDisc::Open({path}, false, &why)) return disc;
    *reason = "not an audio file that decodes (" + why.substr(std::min(why.size(), path.size() + 2)) + ")";
    return nullptr;
}

std::unique_ptr<DiscSource> OpenFirstDrive() {
    QuietCdio();
    char** drives = cdio_get_devices(DRIVER_DEVICE);
    if (!drives) return nullptr;
    std::unique_ptr<DiscSource> disc;
    if (drives[0]) {
        std::string ignored;
        disc = CdioDisc::Open(drives[0], CdioDisc::Kind::Drive, &ignored);
    }
    // The device name belongs to this list, so it is freed only after the drive has been opened.
    cdio_free_device_list(drives);
    return disc;
}

}  // namespace platform::disc
