#include "platform/qt/qt_window.h"

#include <QCloseEvent>
#include <QPainter>

namespace platform::qt {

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

MainFrame::MainFrame(QtWindow* w) : window(w) {}

bool MainFrame::event(QEvent* e) {
    // Activated again (at start, after another window had the focus): the
    // window itself gains the focus, as after a box closes.
    if (e->type() == QEvent::WindowActivate && window && window->alive) {
        const bool result = QMainWindow::event(e);
        Event gained;
        gained.type = EventType::FocusGained;
        window->events->Deliver(window, gained);
        return result;
    }
    return QMainWindow::event(e);
}

void MainFrame::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (!window || !window->alive) return;
    Event close;
    close.type = EventType::CloseRequest;
    window->events->Deliver(window, close);
}

void MainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (!window || !window->alive) return;
    Event size;
    size.type = EventType::Size;
    window->events->Deliver(window, size);
}

void MainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimised and restored: the size event the program repaints on.
    if (e->type() != QEvent::WindowStateChange || !window || !window->alive) return;
    Event size;
    size.type = EventType::Size;
    window->events->Deliver(window, size);
}

DialogFrame::DialogFrame(QtWindow* w, QWidget* parent) : QDialog(parent), window(w) {}

void DialogFrame::reject() {
    // Escape: the Cancel command, which the dialog procedure answers.
    if (!window || !window->alive || window->ended) return;
    Event cancel;
    cancel.type = EventType::Command;
    cancel.id = 2;
    window->events->Deliver(window, cancel);
}

void DialogFrame::closeEvent(QCloseEvent* e) {
    if (!window || !window->alive || window->ended) {
        e->accept();
        return;
    }
    e->ignore();
    Event close;
    close.type = EventType::CloseRequest;
    window->events->Deliver(window, close);
}

void DialogFrame::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (!window || !window->alive) return;
    Event size;
    size.type = EventType::Size;
    window->events->Deliver(window, size);
}

}  // namespace platform::qt
