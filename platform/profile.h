#pragma once
// The private profile "LENTARO.INI" in $XDG_CONFIG_HOME (else ~/.config).
// Sections and keys are found case-insensitively, other lines are kept, and
// every write replaces the file atomically.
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

}  // namespace platform::profile
