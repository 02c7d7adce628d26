// SPDX-License-Identifier: GPL-3.0-or-later
// Qt windows' lifetime: creation with Create and InitDialog, showing, the
// modal run of a dialog and its end, destruction, and the focus handed back
// after a box or dialog closes.
#include "platform/qt/qt_window_system_impl.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace platform::qt {

namespace {

// A window that leaves the keyboard where it is: the attribute asks the
// window manager, and where that is not honoured (some managers, the offscreen
// platform) the window that had the keyboard takes it back.
void ShowWithoutTakingFocus(QWidget* top) {
    QPointer<QWidget> active = QApplication::activeWindow();
    top->show();
    if (active && active != top) active->activateWindow();
}

}  // namespace

void QtWindowSystem::Impl::Destroy(QtWindow* w) {
    if (!w || !w->alive) return;
    w->timers.clear();
    Event destroy;
    destroy.type = EventType::Destroy;
    Dispatch(w, destroy);
    w->alive = false;
    live.erase(w);
    w->keyFilters.clear();
    if (auto* frame = dynamic_cast<DialogFrame*>(w->top)) {
        frame->window = nullptr;
        if (frame->isVisible()) frame->done(QDialog::Rejected);
    }
    if (auto* frame = dynamic_cast<MainFrame*>(w->top)) frame->window = nullptr;
    w->client->window = nullptr;
    w->top->hide();
    w->top->deleteLater();
}

void QtWindowSystem::Impl::FocusBackTo(WindowHandle owner) {
    QtWindow* w = Find(owner);
    // An ownerless box gives the focus back to the main window.
    if (!w) {
        for (QtWindow* candidate : live)
            if (!candidate->dialog && candidate->top->isVisible()) w = candidate;
    }
    if (!w) return;
    // Without a window manager nobody hands the keyboard back to the window.
    w->top->activateWindow();
    Send(w, EventType::FocusGained);
}

WindowHandle QtWindowSystem::CreateFromTemplate(std::string_view name, WindowHandle owner, WindowProc proc) {
    const WindowTemplate* t = FindWindowTemplate(name);
    if (!t) return nullptr;
    QtWindow* w = d_->Build(*t, d_->Find(owner), std::move(proc));
    Event create;
    create.type = EventType::Create;
    d_->Dispatch(w, create);
    if (!w->alive) return nullptr;
    if (w->dialog) {
        Event init;
        init.type = EventType::InitDialog;
        d_->Dispatch(w, init);
        if (!w->alive) return nullptr;
    }
    if (t->style & kWindowVisible) {
        if (t->style & kWindowNoActivate) ShowWithoutTakingFocus(w->top);
        else w->top->show();
    }
    return w->Handle();
}

void QtWindowSystem::ShowWindow(WindowHandle h) {
    QtWindow* w = d_->Find(h);
    if (!w || w->top->isVisible()) return;
    if (w->tpl->style & kWindowNoActivate) {
        ShowWithoutTakingFocus(w->top);
        w->top->raise();
        return;
    }
    w->top->show();
    w->top->raise();
    w->top->activateWindow();
    // Shown, a plain window has the focus itself (activation may say so again).
    if (!w->dialog) Send(w, EventType::FocusGained);
}

void QtWindowSystem::RaiseWindow(WindowHandle h) {
    QtWindow* w = d_->Find(h);
    if (!w || !w->top->isVisible()) return;
    if (w->top->isMinimized()) w->top->showNormal();
    w->top->raise();
    w->top->activateWindow();
}

void QtWindowSystem::DestroyWindow(WindowHandle h) { d_->Destroy(d_->Find(h)); }

int QtWindowSystem::RunModalDialog(std::string_view name, WindowHandle owner, WindowProc proc) {
    const WindowTemplate* t = FindWindowTemplate(name);
    if (!t) return -1;
    if (d_->dismissed) return 2;  // the program is closing: nobody would answer
    QtWindow* w = d_->Build(*t, d_->Find(owner), std::move(proc));
    w->dialog = true;
    w->modal = true;
    QPointer<QWidget> top = w->top;
    Event create;
    create.type = EventType::Create;
    d_->Dispatch(w, create);
    Event init;
    init.type = EventType::InitDialog;
    if (w->alive) d_->Dispatch(w, init);
    if (w->alive && !w->ended) {
        auto* frame = static_cast<DialogFrame*>(w->top);
        frame->setModal(true);
        d_->ExecModal(*frame, w);
    }
    // EndDialog may not have been called if the dialog went another way.
    int result = -1;
    if (top) {
        result = w->ended ? w->endResult : -1;
        d_->Destroy(w);
        delete top.data();
    }
    d_->FocusBackTo(owner);
    return result;
}

void QtWindowSystem::EndDialog(WindowHandle h, int result) {
    QtWindow* w = d_->Find(h);
    if (!w || w->ended) return;
    w->ended = true;
    w->endResult = result;
    if (auto* frame = dynamic_cast<DialogFrame*>(w->top)) frame->done(result);
}

}  // namespace platform::qt
