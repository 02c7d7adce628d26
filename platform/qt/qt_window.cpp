// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_window.h"

#include "platform/control_layout.h"
#include "platform/qt/qt_dropped_path.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPen>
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

void ClientArea::SetTemplateSize(int width, int height) {
    templateW_ = width;
    templateH_ = height;
    setMinimumSize(width, height);
}

void ClientArea::Place(QWidget* control, const Rect& atTemplate, bool growingText) {
    placed_.push_back(Placed{control, atTemplate, growingText, control->font()});
    LayOut();
}

void ClientArea::LayOut() {
    for (const Placed& p : placed_) {
        const Rect r = GrowRect(p.atTemplate, templateW_, templateH_, width(), height());
        p.control->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (!p.growingText) continue;
        // The position display is read from the instrument: its digits fill
        // about half its height once it has grown, never below the window's font.
        QFont f = p.font;
        const int pixels = (r.bottom - r.top) / 2;
        if (pixels > QFontInfo(p.font).pixelSize()) f.setPixelSize(pixels);
        p.control->setFont(f);
    }
}

void ClientArea::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!placed_.empty()) LayOut();
    if (window && window->focusFrame) window->focusFrame->setGeometry(rect());
}

FocusFrame::FocusFrame(QtWindow* w, QWidget* client) : QWidget(client), window(w) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(client->rect());
    raise();
    QObject::connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

void FocusFrame::paintEvent(QPaintEvent*) {
    if (!window || !window->alive) return;
    // The window's focus child, active or not: where the keys will go.
    QWidget* f = window->top->focusWidget();
    if (!f) return;
    for (const auto& [id, c] : window->controls) {
        if ((f != c && !c->isAncestorOf(f)) || !c->isVisible()) continue;
        QPainter painter(this);
        // Dark blue on the window's grey, two pixels, just inside the control
        // so a neighbour never hides it.
        painter.setPen(QPen(QColor(0, 70, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(c->geometry()).adjusted(1, 1, -1, -1));
        return;
    }
}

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
