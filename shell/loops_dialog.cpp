// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/loops_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/focus_ring.h"
#include "shell/named_loops.h"
#include "shell/open_source.h"
#include "shell/recent_sources.h"
#include "shell/status_note.h"

namespace shell {

namespace {

using platform::Event;
using platform::EventType;
using platform::Ui;
using platform::WindowHandle;

// Lets the user keep named cycles for the current source: add, rename and delete them in a modal
// dialog, choose one as the CD's cycle, or step from one to the next without the dialog.
// LoopsDialog::Proc looks the source's vector up at each event, ends the dialog if there is none,
// and passes the event to a method. Edits go straight into that vector, after which Fill rebuilds
// the list, so row i stands for element i. The dialog and StepToLoop both set the cycle through
// ChooseCycle, and both refuse while a recording runs.
constexpr const char* kNoSource = "Loops are kept for a source you open from the File menu: open one first.";
constexpr const char* kWhileRecording = "The cycle cannot change while a recording runs.";

bool Recording(const session::Session& s) { return s.Wave().State() == wave::WaveState::Recording; }

// The source's loops, looked up again each time: the recent list may have
// changed under a modal dialog.
std::vector<NamedLoop>* Loops(const std::string& source) { return source.empty() ? nullptr : LoopsOf(source); }

// Holds the source's name and not a pointer to its vector, which could go stale between events.
// The private methods that use the vector need Loops(source_) to be non-null.
class LoopsDialog {
public:
    LoopsDialog(session::Session& s, std::string source) : session_(s), source_(std::move(source)) {}

    bool Proc(WindowHandle dialog, const Event& e) {
        std::vector<NamedLoop>* loops = Loops(source_);
        if (!loops) {
            Ui().EndDialog(dialog, ids::kDialogCancel);
            return true;
        }
        if (e.type == EventType::InitDialog) {
            Ui().SetEditLimit(dialog, ids::kLoopNameField, static_cast<int>(kLongestLoopName));
            Ui().SetKeyFilter(dialog, ids::kLoopNameField, [this](WindowHandle d, int, const platform::KeyEvent& k) {
                if (k.key != platform::kKeyEnter) return true;
                Rename(d);  // Enter in the name field renames; the dialog stays
                return false;
            });
            const cd::CDPlayer& cd = *session_.Cd();
            // Opens on the loop that equals the cycle now set, matching both start and end; when
            // none does, the first row is selected.
            const auto same = std::find_if(loops->begin(), loops->end(), [&](const NamedLoop& l) {
                return l.start == cd.CycleStart() && l.end == cd.CycleEnd();
            });
            Fill(dialog, same == loops->end() ? 0 : static_cast<int>(same - loops->begin()));
            Ui().SetFocus(dialog, ids::kLoopList);
            return true;
        }
        if (e.type != EventType::Command) return false;
        // This must stand before the test of e.code below, which turns away every command with a
        // nonzero code.
        if (e.id == ids::kLoopList && e.code == platform::kListSelectionConfirmed) {
            ShowName(dialog);
            return true;
        }
        if (e.code != 0) return false;
        switch (e.id) {
            case ids::kLoopAdd: Add(dialog); return true;
            case ids::kLoopRename: Rename(dialog); return true;
            case ids::kLoopDelete: Delete(dialog); return true;
            // OK does not close the dialog by itself: Choose ends it only once the cycle has been
            // taken.
            case ids::kDialogOk: Choose(dialog); return true;
            case ids::kDialogCancel: Ui().EndDialog(dialog, ids::kDialogCancel); return true;
            default: return false;
        }
    }

private:
    session::Session& session_;
    std::string source_;

    void Note(WindowHandle dialog, const std::string& text) { Ui().SetText(dialog, ids::kLoopNote, text); }

    // Gives a row that can index the vector, or -1 when nothing is selected or the row lies past
    // the vector's end.
    int Selected(WindowHandle dialog) {
        const int index = Ui().ListSelectedIndex(dialog, ids::kLoopList);
        return index >= 0 && static_cast<size_t>(index) < Loops(source_)->size() ? index : -1;
    }

    void Fill(WindowHandle dialog, int selected) {
        const std::vector<NamedLoop>& loops = *Loops(source_);
        Ui().ListClear(dialog, ids::kLoopList);
        for (const NamedLoop& loop : loops) Ui().ListAppend(dialog, ids::kLoopList, loop.name);
        // Clamping keeps a selection after the last row is deleted: with rows 0 to 2, deleting row
        // 2 asks for 2 and gets 1. The empty case is split off first because std::clamp needs its
        // lower bound not to exceed the upper, and here the upper would be -1.
        Ui().ListSelect(dialog, ids::kLoopList, loops.empty() ? -1 : std::clamp(selected, 0, int(loops.size()) - 1));
        // These three act on a selected loop, so they are disabled while there is none; Add stays
        // available.
        for (int id : {ids::kLoopRename, ids::kLoopDelete, ids::kDialogOk}) Ui().Enable(dialog, id, !loops.empty());
        // Comes after ListSelect, since the name shown is that of the selected row.
        ShowName(dialog);
    }

    void ShowName(WindowHandle dialog) {
        const int at = Selected(dialog);
        Ui().SetText(dialog, ids::kLoopNameField, at < 0 ? "" : (*Loops(source_))[static_cast<size_t>(at)].name);
    }

    void Add(WindowHandle dialog) {
        const cd::CDPlayer& cd = *session_.Cd();
        if (!cd.DiscPresent() || cd.CycleSectors() == 0) {
            Note(dialog, "Set a cycle first: its start must lie before its end.");
            return;
        }
        size_t at = 0;
        std::string why;
        // On success `at` is the row to select after the refill; on refusal `why` goes into the
        // note and the list stays as it is.
        if (!AddLoop(*Loops(source_), {ProposedLoopName(cd.CycleStart(), cd.CycleEnd()), cd.CycleStart(), cd.CycleEnd()},
                     &at, &why)) {
            Note(dialog, why);
            return;
        }
        Note(dialog, "");
        Fill(dialog, static_cast<int>(at));
    }

    // Reached from the Rename button and from Enter in the name field. The name is tidied before
    // the empty test, so text that tidies away to nothing is refused too.
    void Rename(WindowHandle dialog) {
        const int at = Selected(dialog);
        if (at < 0) return;
        const std::string name = TidyLoopName(Ui().GetText(dialog, ids::kLoopNameField));
        if (name.empty()) {
            Note(dialog, "Type a name for the loop first.");
            return;
        }
        (*Loops(source_))[static_cast<size_t>(at)].name = name;
        Note(dialog, "");
        Fill(dialog, at);
    }

    void Delete(WindowHandle dialog) {
        const int at = Selected(dialog);
        if (at < 0) return;
        std::vector<NamedLoop>& loops = *Loops(source_);
        // The stored loop goes at once; closing with Cancel does not bring it back.
        loops.erase(loops.begin() + at);
        Note(dialog, "");
        // The same row now holds the loop that followed: deleting row 1 of three selects the
        // former row 2.
        Fill(dialog, at);
    }

    void Choose(WindowHandle dialog) {
        const int at = Selected(dialog);
        if (at < 0) return;
        if (Recording(session_)) {
            Note(dialog, kWhileRecording);
            return;
        }
        const NamedLoop& loop = (*Loops(source_))[static_cast<size_t>(at)];
        // ChooseCycle tests and sets in one call. When it refuses, the dialog stays open so that
        // another loop can be picked.
        if (!session_.Cd()->ChooseCycle(loop.start, loop.end)) {
            Note(dialog, "This loop does not lie within a track of the disc.");
            return;
        }
        Ui().EndDialog(dialog, ids::kDialogOk);
    }
};

}  // namespace

void RunLoopsDialog(session::Session& session, WindowHandle mainWindow) {
    const std::string source = CurrentSourceName();
    if (!Loops(source) || !session.Cd()->DiscPresent()) {
        platform::ShowMessageBox(mainWindow, kNoSource);
        return;
    }
    LoopsDialog dialog(session, source);
    Ui().RunModalDialog("Loops", mainWindow,
                        [&dialog](WindowHandle d, const Event& e) { return dialog.Proc(d, e); });
    // Runs however the dialog was closed, as does the focus move to CD Play.
    ShowSourceTitle(session, mainWindow);
    FocusControl(mainWindow, ids::kCdPlay);
}

void StepToLoop(session::Session& session, WindowHandle mainWindow, int step) {
    std::vector<NamedLoop>* loops = Loops(CurrentSourceName());
    cd::CDPlayer& cd = *session.Cd();
    if (!loops || loops->empty() || !cd.DiscPresent()) {
        ShowStatusNote("No loops kept for this source: Practice > Loops... adds the cycle as one.");
        return;
    }
    if (Recording(session)) {
        ShowStatusNote(kWhileRecording);
        return;
    }
    // A loop that no longer fits the disc (its file changed) is passed by.
    uint32_t from = cd.CycleStart(), to = cd.CycleEnd();
    // One try for each loop at most, so the search ends even when none of them fits the disc.
    for (size_t tried = 0; tried < loops->size(); ++tried) {
        // Dereferencing the result relies on the test for an empty vector above.
        const size_t at = *StepLoop(*loops, from, to, step);
        const NamedLoop& loop = (*loops)[at];
        if (cd.ChooseCycle(loop.start, loop.end)) {
            ShowSourceTitle(session, mainWindow);
            // Positions are shown from 1: index 1 of three loops reads "Loop 2 of 3".
            ShowStatusNote("Loop " + std::to_string(at + 1) + " of " + std::to_string(loops->size()) + ": " + loop.name);
            return;
        }
        // The next step starts from the loop just refused; starting again from the cycle in force
        // would find the same one each time.
        from = loop.start;
        to = loop.end;
    }
    ShowStatusNote("No loop of this source lies within a track of the disc.");
}

}  // namespace shell
