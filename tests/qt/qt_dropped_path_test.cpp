// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_dropped_path.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

namespace {

// As a file manager puts it in text/uri-list: each byte that is not plain
// ASCII percent-encoded, whatever the encoding of the name.
std::string PathOfUri(const char* uri) {
    QMimeData data;
    data.setData("text/uri-list", QByteArray(uri) + "\r\n");
    return platform::qt::DroppedPath(&data);
}

TEST(DroppedPath, KeepsTheBytesOfTheName) {
    EXPECT_EQ(PathOfUri("file:///tmp/caf%C3%A9%20solo.flac"), "/tmp/caf\xC3\xA9 solo.flac");
    EXPECT_EQ(PathOfUri("file:///tmp/caf%E9.wav"), "/tmp/caf\xE9.wav") << "Latin-1, not UTF-8";
    EXPECT_EQ(PathOfUri("file:///tmp/100%25.wav"), "/tmp/100%.wav");
    EXPECT_EQ(PathOfUri("https://example.org/a.wav"), "") << "not a local file";
}

}  // namespace
