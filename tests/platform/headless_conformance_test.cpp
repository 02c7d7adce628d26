// SPDX-License-Identifier: GPL-3.0-or-later
// The shared window-system cases on the headless backend.
#include "testing/headless/headless_window_system.h"
#include "testing/virtual_time.h"
#include "tests/platform/conformance_cases.h"

namespace {

using platform::WindowHandle;
using platform::headless::HeadlessWindowSystem;

// Lets the shared typed conformance cases drive the headless backend. Constructing the driver
// installs that backend and keeps a reference to it, not ownership. User actions are forwarded
// straight to the backend, while waiting goes through the virtual clock.
class HeadlessDriver {
public:
    HeadlessDriver() : ui_(platform::headless::InstallHeadless()) {}
    // Returns the base interface, so the cases exercise the same calls on any backend.
    platform::WindowSystem& Ui() { return ui_; }
    void Click(WindowHandle w, int id) { ui_.Click(w, id); }
    void Hold(WindowHandle w, int id, uint32_t ms) { ui_.Hold(w, id, ms); }
    void Type(WindowHandle w, int id, std::string_view text) { ui_.Type(w, id, text); }
    void Key(WindowHandle w, int id, int key, bool shift) { ui_.Key(w, id, key, shift); }
    void Select(WindowHandle w, int id, int index) { ui_.Select(w, id, index); }
    void Drag(WindowHandle w, int id, int value) { ui_.Drag(w, id, value); }
    bool ChooseMenu(WindowHandle w, int id) { return ui_.ChooseMenu(w, id); }
    // Steps the virtual clock instead of blocking the thread.
    void Sleep(uint32_t ms) { platform::VirtualTime::Instance().Step(ms); }
    void AnswerNextBoxAfter(uint32_t ms) { ui_.SetMessageDwell(ms); }
    void Resize(WindowHandle w, int width, int height) { ui_.Resize(w, width, height); }
    std::pair<int, int> ClientSize(WindowHandle w) { return ui_.ClientSize(w); }
    void DragWaveform(WindowHandle w, int id, int fromX, int toX) { ui_.DragWaveform(w, id, fromX, toX); }

private:
    HeadlessWindowSystem& ui_;
};

}  // namespace

namespace conformance {
// Has to sit in the namespace that defines the suite, because the macro looks up names generated
// there.
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, WindowSystemConformance, HeadlessDriver);
}
