// SPDX-License-Identifier: GPL-3.0-or-later
// Headless message boxes, modal dialog scripts, the Save dialog, the wait
// cursor and help calls: answered from what the test queued, and recorded.
#include "testing/headless/headless_window_state.h"

#include <cstdio>
#include <filesystem>

namespace platform::headless {

// ---------------------------------------------------------------- boxes and dialogs

MessageAnswer HeadlessWindowSystem::MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                                               MessageButtons buttons, MessageIcon icon) {
    MessageRecord record;
    record.owner = owner;
    record.text = std::string(text);
    record.caption = std::string(caption);
    record.buttons = buttons;
    record.icon = icon;
    record.shownAtMs = Clock().Now();
    // The answer when nothing is queued, when the queued one does not fit, or when the modals were
    // dismissed.
    const MessageAnswer fallback = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    record.answer = fallback;
    if (!messageAnswers_.empty()) {
        const MessageAnswer scripted = messageAnswers_.front();
        messageAnswers_.pop_front();
        // An Ok box takes only Ok, and the other boxes take anything but Ok. The answer has
        // already left the queue, so a misfit is not kept for the next box: Cancel queued for an
        // Ok box is reported, the box answers Ok, and the following box gets the next answer.
        const bool fits = buttons == MessageButtons::Ok ? scripted == MessageAnswer::Ok
                                                        : scripted != MessageAnswer::Ok;
        if (fits) {
            record.answer = scripted;
        } else {
            std::fprintf(stderr, "headless: scripted answer %d does not fit the box \"%s\"; answered %d\n",
                         static_cast<int>(scripted), record.text.c_str(), static_cast<int>(fallback));
        }
    }
    if (dismissed_) record.answer = fallback;  // shown to nobody: the program is closing
    MessageAnswer answer = record.answer;
    // Recorded before the box's loop runs, so a handler called while the box is up already finds
    // its text in MessageTexts.
    messages_.push_back(std::move(record));

    Win* ownerWin = Get(owner);
    // A box opened over an owner that is already disabled must leave it disabled. Without this, a
    // nested box would enable the owner while the outer box is still up.
    const bool ownerWasEnabled = ownerWin && ownerWin->enabled;
    if (ownerWin) ownerWin->enabled = false;
    focusWindow_ = nullptr;  // the box has it
    focusId_ = 0;
    // The box's own loop: time passes, timers and device events still run.
    const uint64_t until = Clock().Now() + messageDwell_;
    while (Clock().Now() < until && !dismissed_) StepAndDispatch();
    if (dismissed_) answer = messages_.back().answer = fallback;
    // Handlers that ran in the loop may have destroyed the owner, so `alive` is read again here.
    if (ownerWin && ownerWin->alive && ownerWasEnabled) ownerWin->enabled = true;
    RestoreFocusAfterModal(ownerWin);
    return answer;
}

void HeadlessWindowSystem::QueueMessageAnswer(MessageAnswer answer) { messageAnswers_.push_back(answer); }
// With a dwell of 0 the loop in MessageBox takes no step, so no timer or event is handled while
// the box is up.
void HeadlessWindowSystem::SetMessageDwell(uint32_t ms) { messageDwell_ = ms; }

std::vector<std::string> HeadlessWindowSystem::MessageTexts() const {
    std::vector<std::string> texts;
    for (const MessageRecord& m : messages_) texts.push_back(m.text);
    return texts;
}

void HeadlessWindowSystem::SetDialogScript(std::string_view templateName, DialogScript script) {
    if (script) {
        // A script set again for the same template replaces the earlier one, and an empty script
        // removes it.
        dialogScripts_[std::string(templateName)] = std::move(script);
    } else {
        auto it = dialogScripts_.find(templateName);
        if (it != dialogScripts_.end()) dialogScripts_.erase(it);
    }
}

namespace {
// The next scripted answer of a file dialog: the name, or nothing when
// cancelled (or none is queued).
template <typename Answers>
std::string TakeAnswer(Answers& answers) {
    if (answers.empty()) return {};
    auto a = answers.front();
    answers.pop_front();
    // Both file dialogs test only for an empty string, so an accept queued with an empty name
    // counts as a cancel.
    return a.accept ? a.fileName : std::string();
}
}  // namespace

bool HeadlessWindowSystem::SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) {
    // Copied before the answer is filled in, so the record shows what the program asked for.
    saveRequests_.push_back(request);
    // Once dismissed, the dialog reads as cancelled and the queued answers stay where they are.
    const std::string name = dismissed_ ? std::string() : TakeAnswer(saveAnswers_);
    if (!name.empty()) {
        std::filesystem::path p(name);
        // The default extension is given without its dot and is added only to a name that has
        // none: "take" with "wav" becomes "take.wav", while "take.aif" stays. The next step puts a
        // bare name into the current directory, but a name with a directory part, such as
        // "out/take", is not made absolute.
        if (!p.has_extension() && !request.defaultExtension.empty()) p += "." + request.defaultExtension;
        if (!p.has_parent_path()) p = std::filesystem::current_path() / p;
        request.fileName = p.string();
        request.fileTitle = p.filename().string();
    }
    RestoreFocusAfterModal(Get(owner));
    return !name.empty();
}

bool HeadlessWindowSystem::OpenFileDialog(WindowHandle owner, OpenDialogRequest& request) {
    openRequests_.push_back(request);
    const std::string path = dismissed_ ? std::string() : TakeAnswer(openAnswers_);
    // A cancel leaves the caller's path unchanged.
    if (!path.empty()) request.path = path;
    RestoreFocusAfterModal(Get(owner));
    return !path.empty();
}

// Open answers use the same record as save answers, so TakeAnswer serves both queues.
void HeadlessWindowSystem::QueueOpenAccept(std::string path) { openAnswers_.push_back(SaveAnswer{true, std::move(path)}); }
void HeadlessWindowSystem::QueueOpenCancel() { openAnswers_.push_back(SaveAnswer{false, {}}); }

void HeadlessWindowSystem::DismissModals() {
    // Set before the dialogs are ended: it stops the loop of a message box that is up, and makes
    // later boxes and file dialogs answer without using the queues.
    dismissed_ = true;
    for (const auto& owned : windows_) {
        Win* w = owned.get();
        // A dialog that has already ended keeps the result it ended with.
        if (w->alive && w->modal && !w->ended) {
            w->visible = false;
            EndDialog(Handle(w), 2);
        }
    }
}

void HeadlessWindowSystem::QueueSaveAccept(std::string fileName) {
    saveAnswers_.push_back(SaveAnswer{true, std::move(fileName)});
}
void HeadlessWindowSystem::QueueSaveCancel() { saveAnswers_.push_back(SaveAnswer{false, {}}); }

void HeadlessWindowSystem::SetWaitCursor(bool waiting) {
    waitCursor_ = waiting;
    // Every call is kept, repeated values too, so the trail shows the order of the calls and not
    // just the changes.
    waitCursorTrail_.push_back(waiting);
}

// ---------------------------------------------------------------- help

void HeadlessWindowSystem::HelpOpenContents(std::string_view helpFile) {
    helpCalls_.push_back(HelpCall{HelpCall::Contents, std::string(helpFile)});
}
void HeadlessWindowSystem::HelpOpenViewerHelp() { helpCalls_.push_back(HelpCall{HelpCall::ViewerHelp, {}}); }
void HeadlessWindowSystem::HelpQuit(std::string_view helpFile) {
    helpCalls_.push_back(HelpCall{HelpCall::Quit, std::string(helpFile)});
}

}  // namespace platform::headless
