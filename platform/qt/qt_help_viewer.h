// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help viewer: a window of its own with the program's Markdown help file,
// or the viewer's own page about itself.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace platform::qt {

class HelpViewer : public QWidget {
public:
    HelpViewer();

    // Shows `path` from its start; a missing file, or a path ending in "?" (a
    // name too long for the program to build), shows the viewer's own message.
    void OpenContents(const QString& path);
    void OpenViewerHelp();
    // Closes the viewer; the file is let go of.
    void Quit();

    QString ShownFile() const { return shownFile_; }  // empty for the viewer's own pages
    QString PlainText() const;

private:
    void ShowPage(const QString& title);
    QTextBrowser* browser_;
    QString shownFile_;
};

}  // namespace platform::qt
