// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/faults.h"

namespace platform::files {

namespace {

// A fault's forced result: -1, or a count no larger than asked.
bool Forced(int64_t r, uint32_t bytes, int64_t& result) {
    // Below -1 means no fault is set for this call, so the real transfer goes ahead at full size.
    // A forced 9000 on a 4096-byte call becomes 4096, which keeps the transfer inside the caller's
    // buffer.
    if (r < -1) return false;
    result = std::min<int64_t>(r, bytes);
    return true;
}

// Loops because one read may bring fewer bytes than asked; a count below `bytes` therefore means
// the file ended. An error after some bytes arrived still gives -1, with the file position already
// moved on.
int64_t ReadAll(FileHandle f, void* data, uint32_t bytes) {
    auto* at = static_cast<char*>(data);
    uint32_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::read(f, at + done, bytes - done);
        if (n < 0) {
            // A signal came before any byte was moved, so the same read is simply tried again.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

int64_t WriteAll(FileHandle f, const void* data, uint32_t bytes) {
    const auto* at = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(f, at + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // No progress on a non-empty write counts as failure; trying again could loop forever.
        if (n == 0) return -1;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// Every open here goes through this: descriptors are not inherited by programs the process starts,
// and the mode 0666, cut down by the umask, matters only when O_CREAT makes the file.
FileHandle OpenWith(const std::string& path, int flags) {
    if (path.empty()) return kInvalidFile;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : fd;
}

}  // namespace

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Trailing slashes are then dropped, "/var/tmp//" giving
    // "/var/tmp", but a lone "/" stays.
    std::string dir = env && *env ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool CreateTempFile(const std::string& directory, const char* prefix, std::string& path) {
    Faults* faults = InstalledFaults();
    // A slash in the prefix would place the file in some other folder, so it is refused.
    if ((faults && faults->FailTempFile()) || !prefix || std::strchr(prefix, '/')) return false;
    std::string name = directory;
    if (name.empty() || name.back() != '/') name += '/';
    name += prefix;
    name += "XXXXXX";
    // mkstemp writes the chosen letters over the X's in `name` itself, and the file exists from
    // then on, which keeps the name taken after the descriptor is closed.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    path = name;
    return true;
}

uint32_t FreeBytes(const std::string& path) {
    uint32_t forced;
    // A forced figure is returned before the path is looked at.
    if (Faults* faults = InstalledFaults(); faults && faults->FreeBytes(&forced)) return forced;
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) {
        // A file not made yet: measure the folder that will hold it.
        const size_t slash = path.find_last_of('/');
        // "a/b.wav" gives "a", "b.wav" gives "." and "/b.wav" gives "/".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (::statvfs(folder.c_str(), &st) != 0) return 0;
    }
    // Multiplied in 64 bits: 2,000,000 blocks of 4096 bytes make 8,192,000,000, which is past 32
    // bits and is reported as 0xFFFFFFFF.
    const unsigned long long bytes = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

FileHandle Create(const std::string& path) { return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC); }
FileHandle OpenRead(const std::string& path) { return OpenWith(path, O_RDONLY); }
FileHandle OpenReadWrite(const std::string& path) { return OpenWith(path, O_RDWR); }

// Null `data` is accepted only for zero bytes. A forced count really reads that much, so the
// position moves with it, and a forced 0 looks like the end of the file.
int64_t Read(FileHandle f, void* data, uint32_t bytes) {
    if (f < 0 || (!data && bytes)) return -1;
    int64_t forced;
    if (Faults* faults = InstalledFaults(); faults && Forced(faults->BeforeRead(f, bytes), bytes, forced)) {
        return forced < 0 ? -1 : ReadAll(f, data, static_cast<uint32_t>(forced));
    }
    return ReadAll(f, data, bytes);
}

int64_t Write(FileHandle f, const void* data, uint32_t bytes) {
    if (f < 0 || (!data && bytes)) return -1;
    int64_t forced;
    if (Faults* faults = InstalledFaults(); faults && Forced(faults->BeforeWrite(f, bytes), bytes, forced)) {
        // A short write stores what it reports, so the file matches the count.
        return forced < 0 ? -1 : WriteAll(f, data, static_cast<uint32_t>(forced));
    }
    return WriteAll(f, data, bytes);
}

bool Seek(FileHandle f, uint32_t offsetFromStart) {
    if (f < 0) return false;
    // Seeking past the end succeeds; the file grows only when something is written there.
    return ::lseek(f, static_cast<off_t>(offsetFromStart), SEEK_SET) == static_cast<off_t>(offsetFromStart);
}

// A `length` beyond the present end extends the file with zero bytes.
bool Truncate(FileHandle f, uint32_t length) {
    if (f < 0) return false;
    return ::ftruncate(f, static_cast<off_t>(length)) == 0;
}

void StartWriteBack(FileHandle f, uint64_t offset, uint64_t length) {
    // To sync_file_range a length of 0 means everything up to the end of the file, so an empty
    // range has to stop here.
    if (f < 0 || length == 0) return;
    // Only a hint: a file system that cannot start it early writes at the sync.
    (void)::sync_file_range(f, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

// False can also report a late write error. The handle must not be closed again in either case, as
// its number may already belong to another file.
bool Close(FileHandle f) {
    if (f < 0) return false;
    // The descriptor is gone after close even when it reports EINTR.
    return ::close(f) == 0 || errno == EINTR;
}

bool Delete(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

// Folders count too, and a symbolic link counts only when its target exists.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace platform::files
