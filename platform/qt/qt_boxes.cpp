// SPDX-License-Identifier: GPL-3.0-or-later
// Qt message boxes, the Save dialog, the wait cursor and the help viewer. What
// the tests script about the boxes sits behind the test hooks' watcher.
#include "platform/qt/qt_window_system_impl.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace platform::qt {

// Lists the dialog for as long as its nested loop runs, so that DismissModals can end it from
// inside that loop. The caller keeps ownership. A null window marks a plain Qt dialog, which is
// rejected rather than given an end result.
int QtWindowSystem::Impl::ExecModal(QDialog& dialog, QtWindow* window) {
    modals.push_back(RunningModal{&dialog, window});
    const int result = dialog.exec();
    // Found by address rather than popped from the back, and only the address is compared, so the
    // dialog itself is not touched here.
    std::erase_if(modals, [&dialog](const RunningModal& m) { return m.dialog == &dialog; });
    return result;
}

// Ends every running dialog. The flag is set first: a box or file dialog asked for while the stack
// unwinds returns at once, and those already open report a cancel whatever their loop returned.
// The list can be walked safely because done() and reject() only ask a loop to end; ExecModal
// erases the entry later, once exec() has returned.
void QtWindowSystem::DismissModals() {
    d_->dismissed = true;
    // Innermost first; each loop returns as the stack unwinds.
    for (auto it = d_->modals.rbegin(); it != d_->modals.rend(); ++it) {
        if (QtWindow* w = it->window) {
            // A dialog that has already ended keeps its first result; its loop is still told to
            // finish.
            if (!w->ended) {
                w->ended = true;
                w->endResult = 2;
            }
            it->dialog->done(2);
        } else {
            it->dialog->reject();
        }
    }
}

MessageAnswer QtWindowSystem::MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                                         MessageButtons buttons, MessageIcon icon) {
    // The answer for each case without a real choice: the early return, a box closed by Escape,
    // and a dismissal while it is open.
    const MessageAnswer escape = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    if (d_->dismissed) return escape;  // the program is closing: nobody would answer
    QtWindow* o = d_->Find(owner);
    const QMessageBox::Icon qicon = icon == MessageIcon::None ? QMessageBox::NoIcon : QMessageBox::Warning;
    const QMessageBox::StandardButtons qbuttons = buttons == MessageButtons::Ok
                                                      ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                                      : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // The box is a child of the owner's top widget, so it is destroyed with the owner if that goes
    // while the loop runs. The QPointer is then null and the delete below does nothing, where a
    // raw pointer would be deleted twice.
    QPointer<QMessageBox> box = new QMessageBox(qicon, Q(caption), Q(text), qbuttons, o ? o->top : nullptr);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    if (buttons == MessageButtons::Ok) {
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    } else {
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    // Has to come before ExecModal, which blocks until the box is closed. An owner handle that
    // matches no window is reported as null.
    if (d_->modalWatcher) {
        d_->modalWatcher->BoxOpening(
            *box, ShownBox{o ? owner : nullptr, std::string(text), std::string(caption), buttons, icon});
    }
    const int result = d_->ExecModal(*box, nullptr);
    delete box.data();

    MessageAnswer answer = escape;
    // After a dismissal the loop's result is not a user's choice, so the answer stays at the
    // escape value.
    if (!d_->dismissed) {
        if (result == QMessageBox::Yes) answer = MessageAnswer::Yes;
        else if (result == QMessageBox::No) answer = MessageAnswer::No;
        else if (result == QMessageBox::Ok) answer = MessageAnswer::Ok;
    }
    d_->FocusBackTo(owner);
    return answer;
}

// The request carries the starting values in and the choice out. It is written only when a file
// was chosen; after a cancel or a dismissal it is unchanged.
bool QtWindowSystem::SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) {
    if (d_->dismissed) return false;
    QtWindow* o = d_->Find(owner);
    QPointer<QFileDialog> dialog = new QFileDialog(o ? o->top : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The program asks about overwriting itself; the dialog must not ask too.
    // Qt's own dialog everywhere, so the filters and the suffix behave the same.
    dialog->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    QStringList filters;
    // Turns each label and pattern into Qt's form, with blanks between patterns. "Text files
    // (*.txt)" with "*.txt;*.*" gives the patterns "*.txt *" and the name "Text files", joined as
    // "Text files (*.txt *)". Cutting the label at its last " (" keeps the patterns from appearing
    // twice.
    for (const auto& [label, pattern] : request.filters) {
        // "*.*" means every file here, as it did on the desktops that named it.
        QString patterns = Q(pattern).replace(QLatin1String("*.*"), QLatin1String("*")).replace(';', ' ');
        QString name = Q(label);
        const int paren = name.lastIndexOf(QLatin1String(" ("));
        if (paren > 0) name.truncate(paren);
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // The request counts filters from 1. With three filters, 3 selects filters[2], while 0 or
        // 4 falls back to filters[0].
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog->selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExtension.empty()) dialog->setDefaultSuffix(Q(request.defaultExtension));
    if (!request.fileName.empty()) dialog->selectFile(Q(request.fileName));

    if (d_->modalWatcher) {
        ShownSaveDialog shown{o ? owner : nullptr, request.fileName, {}, S(dialog->selectedNameFilter()),
                              S(dialog->defaultSuffix()), !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        for (const QString& f : filters) shown.nameFilters.push_back(S(f));
        d_->modalWatcher->SaveDialogOpening(*dialog, shown);
    }
    // The order matters: the loop runs first, then the QPointer is tested, since the dialog may
    // have been destroyed with its owner, and only then is the dialog asked for its files.
    const bool chosen = d_->ExecModal(*dialog, nullptr) == QDialog::Accepted && dialog && !d_->dismissed &&
                        !dialog->selectedFiles().isEmpty();
    if (chosen) {
        const QString path = dialog->selectedFiles().constFirst();
        request.fileName = S(path);
        request.fileTitle = S(QFileInfo(path).fileName());
        // Back to counting from 1. Without filters the search gives -1 and the request keeps its
        // index.
        const int index = filters.indexOf(dialog->selectedNameFilter());
        if (index >= 0) request.filterIndex = index + 1;
    }
    delete dialog.data();
    d_->FocusBackTo(owner);
    return chosen;
}

// Runs like SaveFileDialog but picks something that exists: a folder or one file, as
// request.folder says. Only request.path is written, and only after a choice.
bool QtWindowSystem::OpenFileDialog(WindowHandle owner, OpenDialogRequest& request) {
    if (d_->dismissed) return false;
    QtWindow* o = d_->Find(owner);
    QPointer<QFileDialog> dialog = new QFileDialog(o ? o->top : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    dialog->setOptions(request.folder ? QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly
                                      : QFileDialog::DontUseNativeDialog);
    QStringList filters;
    for (const auto& [label, pattern] : request.filters) {
        filters << QStringLiteral("%1 (%2)").arg(Q(label), Q(pattern).replace(';', ' '));
    }
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    if (!request.initialFolder.empty()) dialog->setDirectory(Q(request.initialFolder));
    const bool chosen = d_->ExecModal(*dialog, nullptr) == QDialog::Accepted && dialog && !d_->dismissed &&
                        !dialog->selectedFiles().isEmpty();
    if (chosen) request.path = S(dialog->selectedFiles().constFirst());
    delete dialog.data();
    d_->FocusBackTo(owner);
    return chosen;
}

// Qt stacks override cursors, and the depth counts the ones pushed here. After true, true, false
// the wait cursor still shows; a false too many does nothing, so it cannot pop a cursor that other
// code has set.
void QtWindowSystem::SetWaitCursor(bool waiting) {
    if (waiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++d_->waitCursorDepth;
    } else if (d_->waitCursorDepth > 0) {
        QApplication::restoreOverrideCursor();
        --d_->waitCursorDepth;
    }
}

void QtWindowSystem::HelpOpenContents(std::string_view helpFile) {
    // The viewer is made on first use and shared by both ways of opening it; HelpQuit makes none
    // just to close it.
    if (!d_->help) d_->help = std::make_unique<HelpViewer>();
    d_->help->OpenContents(Q(helpFile));
}

void QtWindowSystem::HelpOpenViewerHelp() {
    if (!d_->help) d_->help = std::make_unique<HelpViewer>();
    d_->help->OpenViewerHelp();
}

void QtWindowSystem::HelpQuit(std::string_view) {
    if (d_->help) d_->help->Quit();
}

}  // namespace platform::qt
