// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_window.h"

#include "platform/qt/qt_dropped_path.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace platform::qt {

bool Send(QtWindow* w, EventType type, int id, int code) {
    if (!w || !w->alive) return false;
    Event e;
    e.type = type;
    e.id = id;
    e.code = code;
    w->events->Deliver(w, e);
    return true;
}

ClientArea::ClientArea(QtWindow* w, QWidget* parent) : QWidget(parent), window(w) {}

void ClientArea::paintEvent(QPaintEvent*) {
    if (!window || !window->alive) return;
    QPainter painter(this);
    window->events->Paint(window, painter);
}

bool ClientArea::focusNextPrevChild(bool next) {
    if (window && window->dialog) return QWidget::focusNextPrevChild(next);
    return false;
}

MainFrame::MainFrame(QtWindow* w) : window(w) { setAcceptDrops(true); }

void MainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedPath(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* e) {
    const std::string path = DroppedPath(e->mimeData());
    if (path.empty()) return;
    e->acceptProposedAction();
    // After the drop has ended: opening may show a box, and the file manager
    // waits for the drop to finish.
    QPointer<MainFrame> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self || !self->window || !self->window->alive) return;
        Event dropped{EventType::FilesDropped};
        dropped.text = path;
        self->window->events->Deliver(self->window, dropped);
    });
}

bool MainFrame::event(QEvent* e) {
    const bool result = QMainWindow::event(e);
    // Activated again (at start, after another window had the focus): the
    // window itself gains the focus, as after a box closes.
    if (e->type() == QEvent::WindowActivate) Send(window, EventType::FocusGained);
    return result;
}

void MainFrame::closeEvent(QCloseEvent* e) {
    e->ignore();
    Send(window, EventType::CloseRequest);
}

void MainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Send(window, EventType::Size);
}

void MainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimised and restored: the size event the program repaints on.
    if (e->type() == QEvent::WindowStateChange) Send(window, EventType::Size);
}

DialogFrame::DialogFrame(QtWindow* w, QWidget* parent) : QDialog(parent), window(w) {}

void DialogFrame::reject() {
    // Escape: the Cancel command, which the dialog procedure answers.
    if (window && !window->ended) Send(window, EventType::Command, kCancelCommand);
}

void DialogFrame::closeEvent(QCloseEvent* e) {
    if (!window || !window->alive || window->ended) {
        e->accept();
        return;
    }
    e->ignore();
    Send(window, EventType::CloseRequest);
}

void DialogFrame::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    Send(window, EventType::Size);
}

}  // namespace platform::qt
