// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safe_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <vector>

namespace platform::files {

namespace {

// Called just before a file (false) or a folder (true) is synced; null means no observer.
SyncObserver syncObserver = nullptr;
void* syncObserverContext = nullptr;

// Linux gives up on a chain of links at 40; so do we.
constexpr int kMaxLinks = 40;
// Fixed length whatever the target's name, so any name the file system
// takes for the target leaves room for the temporary one.
constexpr const char* kTempPrefix = ".lentaro-";
// With the nine characters of the prefix, a temporary name has 21.
constexpr int kTempRandomChars = 12;
constexpr const char* kProcFds = "/proc/self/fd";

// "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can be opened as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    return "it is not a regular file";
}

std::string RandomName() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kTempRandomChars];
    // A short or failed read is not patched up: all the bytes are drawn again from random_device.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string name = kTempPrefix;
    // sizeof counts the closing NUL, hence the - 1: the remainder is taken by 62. A name already
    // taken is noticed by the callers, which try another.
    for (unsigned char b : bytes) name += kAlphabet[b % (sizeof kAlphabet - 1)];
    return name;
}

// The process's umask without changing it (changing it, even for a moment,
// would race with files other threads create).
mode_t CurrentUmask() {
    char text[1024];  // the line sits near the top
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0) ::close(fd);
    if (n > 0) {
        text[n] = '\0';
        // The 7 skips "\nUmask:"; strtoul skips the blank after it and reads octal, so "0022"
        // gives 022.
        if (const char* line = std::strstr(text, "\nUmask:")) return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    }
    // The fallback when /proc gives no answer: umask() can be read only by setting it, so the old
    // value is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Gives an unnamed file a fresh random name in `folder`, for the rename.
bool NameUnnamed(int fd, const std::string& folder, std::string& name) {
    const std::string self = std::string(kProcFds) + "/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = Join(folder, RandomName());
        // The /proc entry is a link to the open file. Without AT_SYMLINK_FOLLOW, linkat would try
        // to link that entry itself.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST && errno != EINTR) return false;
    }
    // Commit() takes its reason from errno, so it is set here after the last attempt.
    errno = EEXIST;
    return false;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (syncObserver) syncObserver(folder, true, syncObserverContext);
    // Some file systems cannot sync a folder; the rename has happened anyway.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

// Resolves links in the last part of the path, so that the later rename replaces the file and not
// the link to it. A dangling link yields the path it points to, which is then created.
bool FollowLinks(const std::string& path, std::string& final, std::string& reason) {
    std::string at = path;
    // The extra round looks at what the 40th link points to: 40 links and a file pass, a 41st link
    // ends in ELOOP.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) {  // to be created
                final = at;
                return true;
            }
            reason = std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            final = at;
            return true;
        }
        // Some links, such as those in /proc, report size 0, so 255 is a first guess. The spare
        // byte lets a complete read be told from a cut one.
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        // readlink cuts without an error, so a full buffer may mean a longer link: double it and
        // read again.
        while ((n = ::readlink(at.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size()))
            link.resize(link.size() * 2);
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        const std::string to(link.data(), static_cast<size_t>(n));
        // A relative link starts from the folder it lies in: "/a/link" to "../c" gives "/a/../c".
        at = to.empty() || to[0] == '/' ? to : Join(FolderOf(at), to);
    }
    reason = std::strerror(ELOOP);
    return false;
}

SafeOutput::~SafeOutput() { Abandon(); }

// Opens a new file in the target's own folder, since a rename cannot cross file systems, and
// remembers mode and owner for Commit(). The target itself is not touched.
bool SafeOutput::Begin(const std::string& target, std::string& reason, const std::string& mustDiffer) {
    Abandon();
    if (target.empty()) {
        reason = std::strerror(ENOENT);
        return false;
    }
    std::string final;
    if (!FollowLinks(target, final, reason)) return false;
    struct stat st {};
    replaces_ = ::stat(final.c_str(), &st) == 0;
    if (replaces_) {
        if (!S_ISREG(st.st_mode)) {
            reason = KindOf(st.st_mode);
            return false;
        }
        struct stat other {};
        // Device and inode together identify a file, so another path or a hard link to the input
        // is recognised too.
        if (!mustDiffer.empty() && ::stat(mustDiffer.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
            other.st_ino == st.st_ino) {
            reason = "it is the input file";
            return false;
        }
        // 07777 keeps the setuid, setgid and sticky bits along with the permissions.
        mode_ = st.st_mode & 07777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    } else {
        // What an ordinary new file would get: umask 022 gives 0644. It is worked out here because
        // fchmod ignores the umask.
        mode_ = 0666 & ~CurrentUmask();
    }

    const std::string folder = FolderOf(final);
    // Where the file system can, the file has no name at all until the
    // commit, so a run killed while writing leaves nothing behind.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        // NameUnnamed() needs /proc to give the file its name, so without it a named file is used.
        // temp_ stays empty, which tells Commit() that the name is still to be made.
        if (::access(kProcFds, X_OK) == 0) {
            fd_ = unnamed;
            final_ = final;
            return true;
        }
        ::close(unnamed);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = Join(folder, RandomName());
        // Private until it is complete: the final mode is set just before the rename.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            final_ = final;
            return true;
        }
        // O_EXCL refuses a name that exists, even as a link, so another is tried.
        if (errno == EINTR || errno == EEXIST) continue;
        reason = std::strerror(errno);
        return false;
    }
    reason = std::strerror(EEXIST);
    return false;
}

// The data is synced before the rename, so the target's name never points to a file whose contents
// are still unsynced. A failure up to and including the rename leaves the old target in place.
bool SafeOutput::Commit(std::string& reason) {
    if (fd_ == kInvalidFile) {
        reason = std::strerror(EBADF);
        return false;
    }
    bool ok = true;
    if (replaces_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
        // Kept where allowed (as root, or a group of ours); else ours.
        if (::fchown(fd_, owner_, group_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
    }
    // After fchown, because a change of owner can clear the setuid and setgid bits.
    if (::fchmod(fd_, mode_) != 0) ok = false;
    if (ok && syncObserver) syncObserver(final_, false, syncObserverContext);
    if (ok && ::fsync(fd_) != 0) ok = false;
    // linkat cannot replace an existing file, so an unnamed one first gets a temporary name and is
    // then renamed over the target.
    if (ok && temp_.empty() && !NameUnnamed(fd_, FolderOf(final_), temp_)) ok = false;
    // Saved before close() can overwrite it; it has a meaning only when a step above failed.
    int saved = errno;
    // A late write error can show up here. After EINTR, Linux has already released the descriptor,
    // so that is no failure.
    if (::close(fd_) != 0 && ok && errno != EINTR) {
        ok = false;
        saved = errno;
    }
    // Closed whatever close() returned, so Abandon() must not close the number again.
    fd_ = kInvalidFile;
    if (ok && ::rename(temp_.c_str(), final_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        reason = std::strerror(saved);
        Abandon();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it keeps Abandon() from unlinking it
    // later.
    temp_.clear();
    // The result is ignored, as the new file is already in place.
    SyncFolder(FolderOf(final_));
    return true;
}

// Can be called repeatedly, since each part is marked as gone. An unnamed file vanishes with its
// descriptor; a named one has to be unlinked.
void SafeOutput::Abandon() {
    if (fd_ != kInvalidFile) ::close(fd_);
    fd_ = kInvalidFile;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

void SetSyncObserver(SyncObserver observer, void* context) {
    syncObserver = observer;
    syncObserverContext = context;
}

}  // namespace platform::files
