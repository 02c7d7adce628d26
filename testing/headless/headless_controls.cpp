// SPDX-License-Identifier: GPL-3.0-or-later
// Headless controls, menu items and painting: text, lists, checks, edit limits
// and key filters kept in memory; bitmaps drawn are recorded for the tests.
#include "testing/headless/headless_window_state.h"

#include <algorithm>
#include <memory>

namespace platform::headless {

// ---------------------------------------------------------------- controls

void HeadlessWindowSystem::SetText(WindowHandle h, int id, std::string_view text) {
    // Id 0 stands for the window itself, whose text is its title.
    if (id == 0) {
        if (Win* w = Get(h)) w->title = std::string(text);
        return;
    }
    Control* c = Find(h, id);
    // A drop-down list has no text of its own: GetText answers with the selected item, so setting
    // a text is ignored and ListSelect has to be used.
    if (!c || c->kind == ControlKind::DropDownList) return;
    c->text = std::string(text);  // the edit limit binds typing only
}

std::string HeadlessWindowSystem::GetText(WindowHandle h, int id) {
    if (id == 0) {
        Win* w = Get(h);
        return w ? w->title : std::string();
    }
    Control* c = Find(h, id);
    if (!c) return {};
    if (c->kind == ControlKind::DropDownList) {
        // ListSelect and ListClear keep `selected` either at -1 or within the items, which makes
        // this index valid.
        return c->selected >= 0 ? c->items[static_cast<size_t>(c->selected)] : std::string();
    }
    return c->text;
}

void HeadlessWindowSystem::SetEditLimit(WindowHandle h, int id, int chars) {
    // A negative limit is stored as 0.
    if (Control* c = Find(h, id)) c->limit = std::max(chars, 0);
}

int HeadlessWindowSystem::EditLimit(WindowHandle h, int id) const {
    Control* c = Find(h, id);
    return c ? c->limit : 0;
}

void HeadlessWindowSystem::Enable(WindowHandle h, int id, bool enabled) {
    Control* c = Find(h, id);
    if (!c) return;
    c->enabled = enabled;
    if (!enabled) {
        // Ends a push for good: enabling the control again before the push would have run out does
        // not bring it back.
        c->pushedUntil = 0;
        // Focus never rests on a disabled control.
        if (focusWindow_ == Get(h) && focusId_ == id) {
            focusWindow_ = nullptr;
            focusId_ = 0;
        }
    }
}

bool HeadlessWindowSystem::IsEnabled(WindowHandle h, int id) {
    if (id == 0) {
        Win* w = Get(h);
        return w && w->enabled;
    }
    Control* c = Find(h, id);
    return c && c->enabled;
}


void HeadlessWindowSystem::ListClear(WindowHandle h, int id) {
    if (Control* c = Find(h, id)) {
        c->items.clear();
        // Must go with the items, or GetText would index into an empty list.
        c->selected = -1;
    }
}

void HeadlessWindowSystem::ListAppend(WindowHandle h, int id, std::string_view text) {
    // Items are added at the end, so the selected index still means the same item.
    if (Control* c = Find(h, id)) c->items.emplace_back(text);
}

void HeadlessWindowSystem::ListSelect(WindowHandle h, int id, int index) {
    Control* c = Find(h, id);
    if (!c) return;
    // An index outside the list clears the selection: with three items, 0 to 2 select and both -1
    // and 3 give -1.
    c->selected = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int HeadlessWindowSystem::ListSelectedIndex(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? c->selected : -1;
}

int HeadlessWindowSystem::ListCount(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? static_cast<int>(c->items.size()) : 0;
}

std::vector<std::string> HeadlessWindowSystem::ListItems(WindowHandle h, int id) const {
    Control* c = Find(h, id);
    return c ? c->items : std::vector<std::string>{};
}

void HeadlessWindowSystem::SetCheck(WindowHandle h, int id, bool checked) {
    if (Control* c = Find(h, id)) c->checked = checked;
}

bool HeadlessWindowSystem::GetCheck(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c && c->checked;
}

bool HeadlessWindowSystem::IsPushed(WindowHandle h, int id) {
    Control* c = Find(h, id);
    // The push ends by itself when virtual time reaches `pushedUntil`; no release event is needed
    // here.
    return c && c->enabled && Clock().Now() < c->pushedUntil;
}

Rect HeadlessWindowSystem::ControlRect(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? c->rect : Rect{};
}

void HeadlessWindowSystem::SetKeyFilter(WindowHandle h, int id, KeyFilter filter) {
    if (Control* c = Find(h, id)) c->filter = std::move(filter);
}

void HeadlessWindowSystem::SetSliderRange(WindowHandle h, int id, int low, int high, int page) {
    Control* c = Find(h, id);
    if (!c || c->kind != ControlKind::Slider) return;
    c->low = low;
    // Keeps the range in order, as std::clamp needs its low bound not above its high one. A range
    // of 10 to 5 becomes 10 to 10.
    c->high = std::max(low, high);
    c->page = std::max(page, 1);
    // The value follows the new range at once: 80 in a range cut to 0 to 50 becomes 50.
    c->value = std::clamp(c->value, c->low, c->high);
}

void HeadlessWindowSystem::SetSliderValue(WindowHandle h, int id, int value) {
    Control* c = Find(h, id);
    // Values outside the range are pulled to its nearer end and not refused.
    if (c && c->kind == ControlKind::Slider) c->value = std::clamp(value, c->low, c->high);
}

int HeadlessWindowSystem::SliderValue(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c && c->kind == ControlKind::Slider ? c->value : 0;
}

void HeadlessWindowSystem::SetWaveformPeaks(WindowHandle h, int id, std::shared_ptr<const WavePeaks> peaks) {
    Control* c = Find(h, id);
    if (!c || !c->wave) return;
    // The strip starts over only for a different peaks object; passing the same one again leaves
    // its state alone. The comparison has to come before the move below, which replaces the old
    // pointer. No peaks means a track of 0 frames.
    if (peaks != c->wave->peaks) c->wave->strip.SetTrack(peaks ? peaks->TotalFrames() : 0);
    c->wave->peaks = std::move(peaks);
}

void HeadlessWindowSystem::SetWaveformMarks(WindowHandle h, int id, const WaveformMarks& marks) {
    Control* c = Find(h, id);
    // A drag under way keeps the band the user holds.
    if (c && c->wave && !c->wave->strip.Dragging()) c->wave->strip.SetMarks(marks);
}

const WaveformStrip* HeadlessWindowSystem::Waveform(WindowHandle h, int id) const {
    Control* c = Find(h, id);
    if (!c || !c->wave) return nullptr;
    // The strip takes its width from the control's rectangle at each lookup, so this const method
    // does write to the strip. The pointer it returns is into the control's own data.
    c->wave->strip.SetWidth(c->rect.right - c->rect.left);
    return &c->wave->strip;
}

std::vector<std::pair<int, int>> HeadlessWindowSystem::WaveformColumns(WindowHandle h, int id) const {
    std::vector<std::pair<int, int>> columns;
    const WaveformStrip* strip = Waveform(h, id);
    if (!strip) return columns;
    // Not null here, since Waveform has just found the same control.
    const Control* c = Find(h, id);
    for (int x = 0; x < strip->Width(); ++x) {
        // A low above the high marks a column with nothing to draw. It is set again when
        // ColumnLevels returns false, so whatever that call left in the two values is not
        // reported.
        int low = 1, high = 0;
        if (c->wave->peaks && !ColumnLevels(*c->wave->peaks, *strip, x, &low, &high)) low = 1, high = 0;
        columns.emplace_back(low, high);
    }
    return columns;
}

// ---------------------------------------------------------------- menus

namespace {
// Finds an item in a window's menu, or gives null for a missing window or id. The setters below
// then do nothing, and the queries answer false or an empty text.
template <typename Menu>
auto* MenuItemOf(Menu* menu, int id) {
    // A plain nullptr would not fit the deduced return type, so it is cast to the pointer type
    // that the other return has.
    if (!menu) return static_cast<decltype(&menu->begin()->second)>(nullptr);
    auto it = menu->find(id);
    return it == menu->end() ? nullptr : &it->second;
}
}  // namespace

void HeadlessWindowSystem::CheckMenuItem(WindowHandle h, int id, bool checked) {
    Win* w = Get(h);
    if (auto* item = MenuItemOf(w ? &w->menu : nullptr, id)) item->checked = checked;
}

void HeadlessWindowSystem::EnableMenuItem(WindowHandle h, int id, bool enabled) {
    Win* w = Get(h);
    if (auto* item = MenuItemOf(w ? &w->menu : nullptr, id)) item->enabled = enabled;
}

bool HeadlessWindowSystem::IsMenuItemChecked(WindowHandle h, int id) {
    Win* w = Get(h);
    auto* item = MenuItemOf(w ? &w->menu : nullptr, id);
    return item && item->checked;
}

bool HeadlessWindowSystem::IsMenuItemEnabled(WindowHandle h, int id) {
    Win* w = Get(h);
    auto* item = MenuItemOf(w ? &w->menu : nullptr, id);
    return item && item->enabled;
}

void HeadlessWindowSystem::SetMenuItemText(WindowHandle h, int id, std::string_view text) {
    Win* w = Get(h);
    if (auto* item = MenuItemOf(w ? &w->menu : nullptr, id)) item->text = std::string(text);
}

std::string HeadlessWindowSystem::MenuItemText(WindowHandle h, int id) const {
    Win* w = Get(h);
    auto* item = MenuItemOf(w ? &w->menu : nullptr, id);
    return item ? item->text : std::string();
}

// ---------------------------------------------------------------- painting

void HeadlessWindowSystem::Invalidate(WindowHandle h, const Rect*, bool) {
    // A flag without the rectangle: several calls before the next paint lead to one Paint event.
    if (Win* w = Get(h)) w->paintPending = true;
}

Bitmap* HeadlessWindowSystem::LoadBitmap(std::string_view resourceName) {
    const BitmapResource* r = FindBitmapResource(resourceName);
    if (!r) return nullptr;
    auto b = std::make_unique<Bmp>();
    b->name = r->name;
    // The handle given out is the address of the Bmp, which has its own allocation and so stays in
    // place while the list grows.
    bitmaps_.push_back(std::move(b));
    return reinterpret_cast<Bitmap*>(bitmaps_.back().get());
}

void HeadlessWindowSystem::DeleteBitmap(Bitmap* bitmap) {
    for (auto& b : bitmaps_) {
        // Only marked, not freed: the address cannot be reused by a later bitmap, and DrawBitmap
        // can tell that a handle was deleted.
        if (reinterpret_cast<Bitmap*>(b.get()) == bitmap) b->live = false;
    }
}

int HeadlessWindowSystem::LiveBitmaps() const {
    return static_cast<int>(std::count_if(bitmaps_.begin(), bitmaps_.end(), [](const auto& b) { return b->live; }));
}

void HeadlessWindowSystem::DrawBitmap(PaintTarget* target, Bitmap* bitmap, int x, int y, int side) {
    auto* paint = reinterpret_cast<Paint*>(target);
    if (!paint || !bitmap) return;
    const Bmp* b = nullptr;
    for (const auto& owned : bitmaps_) {
        // The handle is only compared with the known bitmaps, so a deleted or foreign one is never
        // followed and its draw is not recorded.
        if (reinterpret_cast<Bitmap*>(owned.get()) == bitmap && owned->live) b = owned.get();
    }
    if (!b) return;
    draws_.push_back(DrawRecord{Handle(paint->window), b->name, x, y, Clock().Now(), side});
}

int HeadlessWindowSystem::PaintCount(WindowHandle h) const {
    // The handle is looked up in `known_` before it is followed. `alive` is not asked for, so the
    // count does not depend on the window still being open.
    auto* w = reinterpret_cast<Win*>(h);
    return w && known_.count(w) ? w->paints : 0;
}

}  // namespace platform::headless
