// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private profile "LENTARO.INI" in $XDG_CONFIG_HOME (else ~/.config).
// Sections and keys are found case-insensitively, other lines are kept, and
// every write replaces the file atomically (a link stays a link). A file that
// cannot be read whole, is not a regular file or is larger than 1 MiB is
// neither read nor written: reads give the defaults, writes fail.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::profile {

std::string FilePath();

// Copies the value (or `fallback` when the file, section or key is missing) into
// `out`, cut to fit `outSize` - 1 characters and always terminated. Returns the
// number of characters copied.
size_t GetString(const char* section, const char* key, const char* fallback, char* out, size_t outSize);
// Every key of a section with its value, in the file's order (a key that
// comes twice: its first value only), from one read of the file.
std::vector<std::pair<std::string, std::string>> ReadSection(const char* section);
// Creates the file, section and key as needed; replaces an existing value.
// Fails, leaving the file as it was, when the file would grow past 1 MiB.
bool WriteString(const char* section, const char* key, const char* value);
// Several keys of one section in one rewrite: all of them are written, or
// none (a value with a line break, a file that would grow past 1 MiB).
struct Entry {
    std::string key;
    std::optional<std::string> value;  // none: the key goes
};
bool WriteStrings(const char* section, const std::vector<Entry>& entries);
// Why the file is neither read nor written, as "'<path>': <reason>"; empty
// when it is usable (a missing file is).
std::string Problem();
// Why the last write that failed did, as "<reason>" without the path.
std::string WriteProblem();

}  // namespace platform::profile
