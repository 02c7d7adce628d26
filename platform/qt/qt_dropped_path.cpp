// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_dropped_path.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

namespace platform::qt {

std::string DroppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // toLocalFile() decodes as UTF-8 and puts U+FFFD for any other byte.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty()) return bytes.toStdString();
    }
    return {};
}

}  // namespace platform::qt
