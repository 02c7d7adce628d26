// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files as the engines use them: temporary directory and unique temporary files,
// free space, and plain create/open/read/write/seek/close/delete whose results
// tell the truth (tests make them fail through platform/faults.h).
#include <cstdint>
#include <string>

namespace platform::files {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

// $TMPDIR, else /tmp; always ends without a slash.
std::string TempDirectory();
// A new, empty, uniquely named file "<dir>/<prefix>XXXXXX" made with mkstemp.
// Returns false (path untouched) when none can be made.
bool CreateTempFile(const std::string& directory, const char* prefix, std::string& path);
// Free bytes for an unprivileged writer on the file system holding `path`,
// clamped to 0xFFFFFFFF; 0 when it cannot be measured.
uint32_t FreeBytes(const std::string& path);

FileHandle Create(const std::string& path);    // write only; created or emptied
FileHandle OpenRead(const std::string& path);
FileHandle OpenReadWrite(const std::string& path);
// Bytes moved, 0 at end of file, -1 on error.
int64_t Read(FileHandle f, void* data, uint32_t bytes);
int64_t Write(FileHandle f, const void* data, uint32_t bytes);
bool Seek(FileHandle f, uint32_t offsetFromStart);
// Cuts the file to `length` bytes (the position is left where it was).
bool Truncate(FileHandle f, uint32_t length);
// Starts writing `length` bytes from `offset` to the disk without waiting,
// so that a later sync has less left to wait for.
void StartWriteBack(FileHandle f, uint64_t offset, uint64_t length);
bool Close(FileHandle f);
bool Delete(const std::string& path);
bool Exists(const std::string& path);

}  // namespace platform::files
