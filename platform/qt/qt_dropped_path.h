// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file a drop names, as the bytes of its path: a name that is not UTF-8
// comes percent-encoded in its URL and must reach the file system as it was.
#include <string>

class QMimeData;

namespace platform::qt {

// The first local file of the drop; empty when it names none.
std::string DroppedPath(const QMimeData* data);

}  // namespace platform::qt
