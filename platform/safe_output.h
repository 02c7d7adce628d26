// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file that replaces its target only once it is complete. The new contents
// go to a temporary file beside the target, which has no name until the
// commit where the file system allows (so a killed run leaves nothing), else
// is created exclusively, never through a link, under an unpredictable name
// of fixed length. It is synced and renamed over the target; the folder is
// synced after the rename, so a power cut leaves the old file or the new one.
// A symbolic link as the target stays a link: the file it leads to is the
// one replaced (or created, when the link dangles).
//
//     platform::files::SafeOutput out;
//     std::string reason;
//     if (!out.Begin(path, reason)) ...;      // "cannot write 'path': " + reason
//     platform::files::Write(out.Handle(), data, size);
//     if (!out.Commit(reason)) ...;
#include <string>

#include "platform/files.h"

namespace platform::files {

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();  // an uncommitted temporary file is removed
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Follows `target` through symbolic links and creates the temporary file
    // beside the file they lead to. Refused (false, nothing created, the
    // target untouched) when that file exists and is not a regular file, or
    // is the same file as `mustDiffer` (when given), or the temporary file
    // cannot be made. `reason` is one line without the path, such as
    // "it is a FIFO, not a regular file".
    bool Begin(const std::string& target, std::string& reason, const std::string& mustDiffer = {});

    // The temporary file, open for reading and writing, while begun.
    FileHandle Handle() const { return fd_; }
    // The file the commit replaces (the target with its links followed).
    const std::string& FinalPath() const { return final_; }
    // The temporary file's name; empty while it has none.
    const std::string& TempPath() const { return temp_; }

    // Syncs and closes the temporary file, gives it the replaced file's
    // permission bits (a new file gets those a plain new file would), renames
    // it over the final path and syncs the folder. On failure the temporary
    // file is removed and the target is as it was.
    bool Commit(std::string& reason);
    // Closes and removes the temporary file; the target is as it was.
    void Abandon();

private:
    std::string final_;
    std::string temp_;
    FileHandle fd_ = kInvalidFile;
    bool replaces_ = false;  // the final file exists: keep its mode and owner
    unsigned mode_ = 0;
    unsigned owner_ = 0, group_ = 0;
};

// Follows `path` through symbolic links to the file they lead to, which may
// not exist yet (a dangling link leads to the name it holds). False with a
// reason when a link cannot be read or the chain is too long.
bool FollowLinks(const std::string& path, std::string& final, std::string& reason);

// For tests: sees each sync a commit makes, in order: the new file (given as
// the path it is to replace), then the folder.
using SyncObserver = void (*)(const std::string& path, bool folder, void* context);
void SetSyncObserver(SyncObserver observer, void* context);

}  // namespace platform::files
