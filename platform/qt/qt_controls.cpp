// SPDX-License-Identifier: GPL-3.0-or-later
// Qt controls and menu items as the program sees them: text, edit limits,
// lists, checks, focus, key filters (with the desktop's key codes), check marks,
// and painting with the resources' bitmaps.
#include "platform/qt/qt_window_system_impl.h"
#include "platform/qt/qt_waveform.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QValidator>

#include <algorithm>

namespace platform::qt {

namespace {

struct QtBitmap {
    QImage image;
    QImage image2x;  // null when the resource has no larger picture
};

// The edit limit holds back typing only: text the program sets may be longer,
// and the user can still shorten it.
class EditLimit : public QValidator {
public:
    // The edit is the parent and so frees the validator. The accepted length starts from the
    // present text, which may already be over the limit.
    EditLimit(QLineEdit* edit, int chars) : QValidator(edit), chars_(chars), accepted_(edit->text().size()) {
        // The length before a change; while validating, the edit shows the change already.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text.size(); });
    }
    void SetChars(int chars) { chars_ = chars; }
    // Refuses a change only if the result is over the limit and also longer than before. With a
    // limit of 5 and a text of 8 set by the program, cutting it to 7 is acceptable, while growing
    // it to 9 is invalid.
    State validate(QString& input, int&) const override {
        return input.size() > chars_ && input.size() > accepted_ ? Invalid : Acceptable;
    }

private:
    int chars_;
    qsizetype accepted_;
};

// Key codes as the program knows them (the desktop's virtual keys).
int VirtualKey(const QKeyEvent& k) {
    const int key = k.key();
    // Qt's codes for letters and digits are the ASCII codes of the capitals and digits, which the
    // virtual keys use as well.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    // The function keys are consecutive in both sets: F1 is 112, so F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Both become the one Tab code here, and the key filter hook
    // sets the shift flag for Backtab itself.
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return key;
    }
}

}  // namespace

bool ControlKeyFilter::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !window_->alive) return QObject::eventFilter(watched, e);
    auto it = window_->keyFilters.find(id_);
    if (it == window_->keyFilters.end() || !it->second) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    KeyEvent key;
    key.key = VirtualKey(*k);
    key.shift = (k->modifiers() & Qt::ShiftModifier) != 0 || k->key() == Qt::Key_Backtab;
    const KeyFilter filter = it->second;  // the filter may replace itself
    const bool passOn = filter(window_->Handle(), id_, key);
    if (!passOn || !window_->alive) return true;
    // The program's own focus ring has moved the focus already.
    if (!window_->dialog && key.key == kKeyTab) return true;
    return false;
}

void QtWindowSystem::SetText(WindowHandle h, int id, std::string_view text) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    const QString q = Q(text);
    if (id == 0) {
        // Qt takes "[*]" for its modified-document mark and hides it; a
        // doubled one shows as itself.
        w->top->setWindowTitle(QString(q).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
        return;
    }
    if (id == kStatusBarId && w->statusBar) {
        w->statusBar->setText(q);
        return;
    }
    QWidget* c = w->Control(id);
    if (auto* label = qobject_cast<QLabel*>(c)) {
        if (label->text() == q) return;
        label->setText(q);
        // At once: the CD winds in a loop that dispatches no event while Rew
        // or Forw is held, and the position must move as it winds.
        label->repaint();
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->setText(q);
    else if (auto* button = qobject_cast<QAbstractButton*>(c)) button->setText(q);
    else if (auto* box = qobject_cast<QGroupBox*>(c)) box->setTitle(q);
}

std::string QtWindowSystem::GetText(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    if (!w) return {};
    if (id == 0) return S(w->top->windowTitle().replace(QStringLiteral("[*][*]"), QStringLiteral("[*]")));
    if (id == kStatusBarId && w->statusBar) return S(w->statusBar->text());
    QWidget* c = w->Control(id);
    if (auto* label = qobject_cast<QLabel*>(c)) return S(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(c)) return S(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(c)) return S(button->text());
    if (auto* box = qobject_cast<QGroupBox*>(c)) return S(box->title());
    if (auto* list = qobject_cast<QComboBox*>(c)) return S(list->currentText());
    return {};
}

void QtWindowSystem::SetEditLimit(WindowHandle h, int id, int chars) {
    auto* edit = qobject_cast<QLineEdit*>(d_->Control(h, id));
    if (!edit) return;
    // Zero or a negative number asks for the default limit of 32767 characters.
    const int limit = chars > 0 ? chars : 32767;
    // An existing limit is changed in place, which keeps its record of the accepted length. Text
    // already in the edit is not cut, even when the new limit is lower.
    if (auto* current = dynamic_cast<EditLimit*>(const_cast<QValidator*>(edit->validator()))) current->SetChars(limit);
    else edit->setValidator(new EditLimit(edit, limit));
}

void QtWindowSystem::Enable(WindowHandle h, int id, bool enabled) {
    if (QWidget* c = d_->Control(h, id)) c->setEnabled(enabled);
}

bool QtWindowSystem::IsEnabled(WindowHandle h, int id) {
    QWidget* c = d_->Control(h, id);
    return c && c->isEnabled();
}

void QtWindowSystem::SetFocus(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    if (id == 0) {
        // The window itself: its procedure hears of it, as on activation.
        if (w->top->focusWidget() == w->top) return;
        w->top->setFocus(Qt::OtherFocusReason);
        Send(w, EventType::FocusGained);
        return;
    }
    QWidget* c = w->Control(id);
    if (c && c->isEnabled()) c->setFocus(Qt::OtherFocusReason);
    // Qt reports no focus change of a window that is not active.
    if (w->focusFrame) w->focusFrame->update();
}

// Gives 0 both for an unknown window and when no listed control has the focus.
int QtWindowSystem::FocusedControl(WindowHandle h) {
    QtWindow* w = d_->Find(h);
    if (!w) return 0;
    // The window's own focus child: the control that has, or will get, the keys.
    QWidget* f = w->top->focusWidget();
    for (const auto& [id, c] : w->controls)
        if (f && (f == c || c->isAncestorOf(f))) return id;
    return 0;
}

void QtWindowSystem::ListClear(WindowHandle h, int id) {
    if (auto* list = qobject_cast<QComboBox*>(d_->Control(h, id))) list->clear();
}

void QtWindowSystem::ListAppend(WindowHandle h, int id, std::string_view text) {
    auto* list = qobject_cast<QComboBox*>(d_->Control(h, id));
    if (!list) return;
    // Read before adding, because Qt selects the first item added to an empty combo box.
    const int selected = list->currentIndex();
    list->addItem(Q(text));
    // Appending selects nothing: a list without a selection keeps none.
    if (selected < 0) list->setCurrentIndex(-1);
}

void QtWindowSystem::ListSelect(WindowHandle h, int id, int index) {
    auto* list = qobject_cast<QComboBox*>(d_->Control(h, id));
    if (!list) return;
    // An index outside the list clears the selection.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// -1 stands for no selection as well as for a missing list.
int QtWindowSystem::ListSelectedIndex(WindowHandle h, int id) {
    auto* list = qobject_cast<QComboBox*>(d_->Control(h, id));
    return list ? list->currentIndex() : -1;
}

int QtWindowSystem::ListCount(WindowHandle h, int id) {
    auto* list = qobject_cast<QComboBox*>(d_->Control(h, id));
    return list ? list->count() : 0;
}

void QtWindowSystem::SetCheck(WindowHandle h, int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(d_->Control(h, id));
    if (!button || !button->isCheckable()) return;
    if (!checked && button->isChecked() && button->autoExclusive()) {
        // Qt keeps one radio of a group checked; the program may clear them all.
        button->setAutoExclusive(false);
        button->setChecked(false);
        // Switched back on at once, so that the next choice in the group still clears the other
        // buttons.
        button->setAutoExclusive(true);
        return;
    }
    button->setChecked(checked);
}

bool QtWindowSystem::GetCheck(WindowHandle h, int id) {
    auto* button = qobject_cast<QAbstractButton*>(d_->Control(h, id));
    return button && button->isChecked();
}

bool QtWindowSystem::IsPushed(WindowHandle h, int id) {
    auto* button = qobject_cast<QAbstractButton*>(d_->Control(h, id));
    return button && button->isDown();
}

Rect QtWindowSystem::ControlRect(WindowHandle h, int id) {
    QWidget* c = d_->Control(h, id);
    if (!c) return {};
    const QRect g = c->geometry();
    // Right and bottom lie just past the control. QRect::right() would be one less: left 10 and
    // width 50 give 60 here, but 59 there. The position is relative to the parent widget.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtWindowSystem::SetKeyFilter(WindowHandle h, int id, KeyFilter filter) {
    QtWindow* w = d_->Find(h);
    QWidget* c = w ? w->Control(id) : nullptr;
    if (!c) return;
    const bool hooked = w->keyFilters.count(id) != 0;
    w->keyFilters[id] = std::move(filter);
    if (!hooked) c->installEventFilter(new ControlKeyFilter(w, id, c));
}

void QtWindowSystem::SetSliderRange(WindowHandle h, int id, int low, int high, int page) {
    auto* slider = qobject_cast<QSlider*>(d_->Control(h, id));
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setRange(low, std::max(low, high));
    slider->setPageStep(std::max(page, 1));
}

void QtWindowSystem::SetSliderValue(WindowHandle h, int id, int value) {
    auto* slider = qobject_cast<QSlider*>(d_->Control(h, id));
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(value);  // Qt brings it into the range
}

int QtWindowSystem::SliderValue(WindowHandle h, int id) {
    auto* slider = qobject_cast<QSlider*>(d_->Control(h, id));
    return slider ? slider->value() : 0;
}

void QtWindowSystem::SetWaveformPeaks(WindowHandle h, int id, std::shared_ptr<const WavePeaks> peaks) {
    if (auto* strip = dynamic_cast<WaveformWidget*>(d_->Control(h, id))) strip->SetPeaks(std::move(peaks));
}

void QtWindowSystem::SetWaveformMarks(WindowHandle h, int id, const WaveformMarks& marks) {
    if (auto* strip = dynamic_cast<WaveformWidget*>(d_->Control(h, id))) strip->SetMarks(marks);
}

void QtWindowSystem::CheckMenuItem(WindowHandle h, int id, bool checked) {
    QtWindow* w = d_->Find(h);
    // Tested with count() first, because operator[] would add a null action for an unknown id. The
    // other menu methods do the same.
    if (!w || !w->menuItems.count(id)) return;
    QAction* a = w->menuItems[id];
    // Checkable only while marked, so a choice never toggles the mark itself.
    a->setCheckable(checked);
    // Comes after setCheckable, since an action that is not checkable ignores setChecked(true).
    a->setChecked(checked);
}

void QtWindowSystem::EnableMenuItem(WindowHandle h, int id, bool enabled) {
    QtWindow* w = d_->Find(h);
    if (w && w->menuItems.count(id)) w->menuItems[id]->setEnabled(enabled);
}

bool QtWindowSystem::IsMenuItemChecked(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    return w && w->menuItems.count(id) && w->menuItems[id]->isChecked();
}

void QtWindowSystem::SetMenuItemText(WindowHandle h, int id, std::string_view text) {
    QtWindow* w = d_->Find(h);
    if (!w || !w->menuItems.count(id)) return;
    QAction* a = w->menuItems[id];
    a->setText(Q(text));
    // An empty text hides the item, and a later text brings it back.
    a->setVisible(!text.empty());
}

bool QtWindowSystem::IsMenuItemEnabled(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    return w && w->menuItems.count(id) && w->menuItems[id]->isEnabled();
}

void QtWindowSystem::Invalidate(WindowHandle h, const Rect* r, bool) {
    // Qt repaints a region whole; the window procedure paints over it either way.
    QtWindow* w = d_->Find(h);
    if (!w) return;
    // Only schedules a repaint. The rectangle's right and bottom are exclusive, so a plain
    // difference gives the size: 10 to 60 is 50 pixels wide.
    if (r) w->client->update(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
    else w->client->update();
}

// Expects size * size pixels, row by row from the top; with size 16, x 2 and y 1 read entry 18.
// The top byte is forced to 0xFF, as Format_RGB32 wants it, so 0x00123456 becomes 0xFF123456.
QImage ImageOf(const unsigned* pixels, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.setPixel(x, y, 0xFF000000u | (pixels[y * size + x] & 0xFFFFFFu));
    return image;
}

Bitmap* QtWindowSystem::LoadBitmap(std::string_view name) {
    const BitmapResource* resource = FindBitmapResource(name);
    if (!resource) return nullptr;
    auto* bitmap = new QtBitmap{ImageOf(resource->pixels, 16),
                                resource->pixels2x ? ImageOf(resource->pixels2x, 32) : QImage()};
    return reinterpret_cast<Bitmap*>(bitmap);
}

void QtWindowSystem::DeleteBitmap(Bitmap* b) { delete reinterpret_cast<QtBitmap*>(b); }

void QtWindowSystem::DrawBitmap(PaintTarget* target, Bitmap* b, int x, int y, int side) {
    if (!target || !b) return;
    auto* t = reinterpret_cast<QtPaintTarget*>(target);
    // Each picture pixel a whole square of device pixels, never blurred: the
    // painter keeps its smooth scaling off here, at any screen scale.
    const auto* bitmap = reinterpret_cast<QtBitmap*>(b);
    // The larger picture once the lamp covers 32 device pixels or more: drawn
    // larger or on a scaled screen, the disc keeps its round edge.
    const qreal ratio = t->painter->device() ? t->painter->device()->devicePixelRatioF() : 1.0;
    const QImage& image = !bitmap->image2x.isNull() && side * ratio >= 32 ? bitmap->image2x : bitmap->image;
    t->painter->save();
    t->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    t->painter->drawImage(QRect(x, y, side, side), image);
    t->painter->restore();
}

}  // namespace platform::qt
