// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why the converted audio could not be written: the engine only says that a
// write was refused, so one more byte is offered where the audio ended, and
// the system's answer (a full disk, a file-size limit, an I/O error) is told.
#include <cstdint>
#include <string>

#include "platform/files.h"

std::string WriteFailureReason(platform::files::FileHandle file, uint64_t end);
