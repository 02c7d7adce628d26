// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private folder where one run keeps its temporary files:
// "<temporary directory>/lentaro-<uid>/run-XXXXXX", reachable by its user
// only and locked for as long as the run lives. A run killed without its
// shutdown leaves its folder with a lock nobody holds; the next run removes
// such folders, and in them only the files Lentaro makes there, so nothing
// that is not Lentaro's is ever removed.
#include <string>

namespace platform::files {

// This run's folder, made on first use (after removing what dead runs
// left), and made again when the temporary directory has changed. Empty
// when it cannot be made: `why` then says why in one line, or without it
// standard error does, once.
std::string RunFolder(std::string* why = nullptr);

// Whether `name` is one Lentaro gives its temporary files there: the prefix
// "lnt" or "fft" and six more characters.
bool IsRunFileName(const std::string& name);

// Removes this run's folder once its files are deleted (at exit it goes
// with whatever files of Lentaro's are left in it).
void RemoveRunFolder();

}  // namespace platform::files
