// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_help_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace platform::qt {

namespace {

// Shows one page at a time in a text browser: the Markdown help file, a built-in page about the
// window, or a message when the file cannot be opened. Each opening route clears the browsing
// history, sets the text and ends in ShowPage. The path in shownFile_ is empty unless a help file
// is shown, and the Contents button acts only while it is set.
const char kViewerHelp[] =
    "# Using Help\n\n"
    "This window shows the help of Lentaro.\n\n"
    "- Click an underlined link to go to the topic it names.\n"
    "- **Back** returns to the page you came from.\n"
    "- **Contents** returns to the start of the help file.\n"
    "- Scroll with the mouse wheel, the scroll bar, or Page Up and Page Down.\n"
    "- Close the window when you are done; Lentaro closes it too when it ends.\n";

}  // namespace

HelpViewer::HelpViewer() : browser_(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Lentaro Help"));
    resize(560, 480);
    browser_->setOpenExternalLinks(true);

    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    // The browser signals only when its history is touched, and a new button starts enabled, so
    // the first state is set by hand below.
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this, [this] {
        if (!shownFile_.isEmpty()) OpenContents(shownFile_);
    });
    back->setEnabled(false);
    // The hands go back to the instrument without the mouse.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);
}

void HelpViewer::OpenContents(const QString& path) {
    QFile file(path);
    // The tests run left to right, so only a regular file is ever opened; a folder fails at
    // isFile.
    if (path.endsWith(QLatin1Char('?')) || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        shownFile_.clear();
        browser_->clearHistory();
        browser_->setHtml(QStringLiteral("<h1>Help</h1><p>Cannot find the help file</p><p><tt>%1</tt></p>"
                                         "<p>Check that the file exists in the folder of the program.</p>")
                              .arg(path.toHtmlEscaped()));
        ShowPage(QStringLiteral("Lentaro Help"));
        return;
    }
    shownFile_ = path;
    browser_->clearHistory();
    // Set before the text, so that relative names in it are looked up beside the help file.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setMarkdown(QString::fromUtf8(file.readAll()));
    ShowPage(QStringLiteral("Lentaro Help"));
}

void HelpViewer::OpenViewerHelp() {
    shownFile_.clear();
    browser_->clearHistory();
    browser_->setMarkdown(QString::fromLatin1(kViewerHelp));
    ShowPage(QStringLiteral("Using Help"));
}

// Hides the window without deleting it, so it can be opened again. Closing by Escape keeps the
// text and shownFile_; this drops both.
void HelpViewer::Quit() {
    hide();
    shownFile_.clear();
    browser_->clear();
}

QString HelpViewer::PlainText() const { return browser_->toPlainText(); }

void HelpViewer::ShowPage(const QString& title) {
    setWindowTitle(title);
    browser_->moveCursor(QTextCursor::Start);
    browser_->ensureCursorVisible();
    show();
    raise();
    activateWindow();
}

}  // namespace platform::qt
