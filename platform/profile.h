// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private profile "LENTARO.INI" in $XDG_CONFIG_HOME (else ~/.config).
// Sections and keys are found case-insensitively, other lines are kept, and
// every write replaces the file atomically (a link stays a link). A file that
// cannot be read whole, is not a regular file or is larger than 1 MiB is
// neither read nor written: reads give the defaults, writes fail.
#include <cstddef>
#include <string>

namespace platform::profile {

std::string FilePath();

// Copies the value (or `fallback` when the file, section or key is missing) into
// `out`, cut to fit `outSize` - 1 characters and always terminated. Returns the
// number of characters copied.
size_t GetString(const char* section, const char* key, const char* fallback, char* out, size_t outSize);
// Creates the file, section and key as needed; replaces an existing value.
bool WriteString(const char* section, const char* key, const char* value);
// Why the file is neither read nor written, as "'<path>': <reason>"; empty
// when it is usable (a missing file is).
std::string Problem();

}  // namespace platform::profile
