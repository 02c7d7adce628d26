#include "platform/qt/qt_window_system.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QValidator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_dialog_units.h"
#include "platform/qt/qt_window_system_impl.h"

namespace platform::qt {

namespace {

constexpr int kStatusBarId = 2;
constexpr int kCancelId = 2;

struct QtPaintTarget {
    QPainter* painter;
};

struct QtBitmap {
    QImage image;
};

class PostedEvent : public QEvent {
public:
    PostedEvent(WindowHandle w, const Event& e) : QEvent(PostedEventReceiver::Type()), window(w), event(e) {}
    WindowHandle window;
    Event event;
};

// The edit limit holds back typing only: text the program sets may be longer,
// and the user can still shorten it.
class EditLimit : public QValidator {
public:
    EditLimit(QLineEdit* edit, int chars) : QValidator(edit), chars_(chars), accepted_(edit->text().size()) {
        // The length before a change; while validating, the edit shows the change already.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text.size(); });
    }
    void SetChars(int chars) { chars_ = chars; }
    State validate(QString& input, int&) const override {
        return input.size() > chars_ && input.size() > accepted_ ? Invalid : Acceptable;
    }

private:
    int chars_;
    qsizetype accepted_;
};

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QImage ImageOf(const unsigned* pixels, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.setPixel(x, y, 0xFF000000u | (pixels[y * size + x] & 0xFFFFFFu));
    return image;
}

// Key codes as the program knows them (the desktop's virtual keys).
int VirtualKey(const QKeyEvent& k) {
    const int key = k.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Tab:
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

QWidget* MakeControl(const ControlTemplate& c, bool inDialog, QWidget* parent) {
    const QString text = QString::fromUtf8(c.text ? c.text : "");
    const bool centered = (c.style & kStyleCentered) != 0;
    switch (c.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(centered ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop);
        if (c.style & (kStyleSunken | kStyleBorder)) {
            label->setFrameStyle(QFrame::Panel | ((c.style & kStyleSunken) ? QFrame::Sunken : QFrame::Plain));
            label->setLineWidth(1);
        }
        return label;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        // Outside dialogs Enter on a button is not a click.
        button->setAutoDefault(inDialog);
        if (c.kind == ControlKind::DefPushButton) button->setDefault(true);
        return button;
    }
    case ControlKind::AutoCheckBox: return new QCheckBox(text, parent);
    case ControlKind::AutoRadioButton: return new QRadioButton(text, parent);
    case ControlKind::GroupBox: return new QGroupBox(text, parent);
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(centered ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        edit->setFrame((c.style & kStyleBorder) != 0);
        return edit;
    }
    case ControlKind::DropDownList: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        return list;
    }
    case ControlKind::EtchedLine: {
        auto* line = new QFrame(parent);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return line;
    }
    }
    return new QWidget(parent);
}

void BuildMenu(QtWindow* w, QMenuBar* bar, const MenuTemplate& menu) {
    QMenu* current = nullptr;  // a menu of the bar
    QMenu* sub = nullptr;      // a sub-menu of it
    for (size_t i = 0; i < menu.entryCount; ++i) {
        const MenuEntry& e = menu.entries[i];
        const QString text = QString::fromUtf8(e.text ? e.text : "");
        if (e.level == 0) {
            current = bar->addMenu(text);
            sub = nullptr;
            continue;
        }
        QMenu* into = (e.level >= 2 && sub) ? sub : current;
        if (!into) continue;
        if (e.id == 0 && !e.text) {
            into->addSeparator();
        } else if (e.id == 0) {
            sub = into->addMenu(text);
        } else {
            QAction* action = into->addAction(text);
            const int id = e.id;
            QObject::connect(action, &QAction::triggered, action, [w, action, id] {
                // The program sets check marks itself: undo Qt's own toggle.
                action->setChecked(action->isCheckable());
                Send(w, EventType::Command, id);
            });
            w->menuItems[id] = action;
        }
    }
}

void ConnectCommands(QtWindow* w, int id, QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [w, id] { Send(w, EventType::Command, id); });
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        // Only the user's choice; programmatic selection stays silent.
        QObject::connect(list, &QComboBox::activated, list,
                         [w, id](int) { Send(w, EventType::Command, id, kListSelectionConfirmed); });
    }
}

// The default handling of an event the window procedure declined.
void DefaultHandling(QtWindowSystem::Impl& sys, QtWindow* w, const Event& e) {
    if (!w->alive) return;
    if (e.type == EventType::CloseRequest) {
        if (w->dialog) {
            Send(w, EventType::Command, kCancelId);
        } else {
            sys.Destroy(w);
        }
    } else if (e.type == EventType::Command && e.id == kCancelId && w->modal && !w->ended) {
        // A modal dialog whose procedure ignores Cancel still closes on it.
        w->ended = true;
        w->endResult = kCancelId;
        static_cast<QDialog*>(w->top)->done(kCancelId);
    }
}

}  // namespace

// ---- the machinery ---------------------------------------------------------

QEvent::Type PostedEventReceiver::Type() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
}

bool PostedEventReceiver::event(QEvent* e) {
    if (e->type() != Type()) return QObject::event(e);
    auto* posted = static_cast<PostedEvent*>(e);
    auto* impl = static_cast<QtWindowSystem::Impl*>(target_);
    if (QtWindow* w = impl->Find(posted->window)) impl->Deliver(w, posted->event);
    return true;
}

bool InputTracker::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Space && !k->isAutoRepeat()) spaceDown = e->type() == QEvent::KeyPress;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) leftDown = true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) leftDown = false;
        break;
    case QEvent::ApplicationDeactivate:
        spaceDown = leftDown = false;
        break;
    default: break;
    }
    return QObject::eventFilter(watched, e);
}

bool KeyFilterHook::eventFilter(QObject* watched, QEvent* e) {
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

QtWindow* QtWindowSystem::Impl::Build(const WindowTemplate& t, QtWindow* owner, WindowProc proc) {
    auto holder = std::make_unique<QtWindow>();
    QtWindow* w = holder.get();
    w->events = this;
    w->tpl = &t;
    w->dialog = t.menuName == nullptr && (t.style & kWindowStatusBar) == 0;
    w->proc = std::make_shared<WindowProc>(std::move(proc));

    QWidget* parent = owner ? owner->top : nullptr;
    Qt::WindowFlags flags = Qt::CustomizeWindowHint;
    if (t.style & kWindowCaption) flags |= Qt::WindowTitleHint;
    if (t.style & kWindowSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & kWindowMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & kWindowContextHelp) flags |= Qt::WindowContextHelpButtonHint;

    QFont font = app->font();
    if (t.fontName) {
        font = QFont(QString::fromUtf8(t.fontName), t.fontPoints);
        // "Arial" and "MS Sans Serif" resolve through fontconfig to metric twins.
        font.setStyleHint(QFont::SansSerif);
    }
    const DialogBaseUnits units = BaseUnitsOf(font);

    if (w->dialog) {
        auto* frame = new DialogFrame(w, parent);
        frame->setWindowFlags(Qt::Dialog | flags);
        w->top = frame;
        w->client = new ClientArea(w, frame);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(w->client);
    } else {
        auto* frame = new MainFrame(w);
        frame->setWindowFlags(Qt::Window | flags);
        w->top = frame;
        w->client = new ClientArea(w, frame);
        // The background of the window class: light grey, as the lamp pictures assume.
        QPalette palette = w->client->palette();
        palette.setColor(QPalette::Window, QColor(192, 192, 192));
        // Greyed labels must still read on that grey.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
        w->client->setPalette(palette);
        w->client->setAutoFillBackground(true);
        frame->setCentralWidget(w->client);
        if (t.menuName) {
            if (const MenuTemplate* menu = FindMenuTemplate(t.menuName)) BuildMenu(w, frame->menuBar(), *menu);
        }
        if (t.style & kWindowStatusBar) {
            auto* bar = new QStatusBar(frame);
            bar->setSizeGripEnabled(false);
            w->statusBar = new QLabel(bar);
            w->statusBar->setTextFormat(Qt::PlainText);
            bar->addWidget(w->statusBar, 1);
            frame->setStatusBar(bar);
        }
        frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    w->top->setFont(font);
    w->top->setWindowTitle(QString::fromUtf8(t.title ? t.title : ""));
    w->client->setFixedSize(units.ToPixelsX(t.width), units.ToPixelsY(t.height));

    std::vector<QWidget*> groupBoxes;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        QWidget* control = MakeControl(c, w->dialog, w->client);
        int height = units.ToPixelsY(c.height);
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            // The template's height is that of the dropped list.
            const int closed = list->sizeHint().height();
            const int rows = (height - closed) / std::max(1, list->fontMetrics().height());
            list->setMaxVisibleItems(std::max(1, rows));
            height = closed;
        }
        if (c.kind == ControlKind::EtchedLine) height = std::max(height, 2);
        control->setGeometry(units.ToPixelsX(c.x), units.ToPixelsY(c.y), units.ToPixelsX(c.width), height);
        if (c.style & kStyleDisabled) control->setEnabled(false);
        if (c.kind == ControlKind::GroupBox) groupBoxes.push_back(control);
        if (c.id != kNoId) {
            w->controls[c.id] = control;
            ConnectCommands(w, c.id, control);
        }
    }
    // A group box only frames its neighbours; it must not catch their clicks.
    for (QWidget* box : groupBoxes) box->lower();

    if (!owner && (t.x || t.y) && w->dialog) w->top->move(units.ToPixelsX(t.x), units.ToPixelsY(t.y));

    QObject::connect(w->top, &QObject::destroyed, receiver.get(), [this, w] { windows.erase(w); });
    windows[w] = std::move(holder);
    live.insert(w);
    return w;
}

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

bool QtWindowSystem::Impl::Dispatch(QtWindow* w, const Event& e) {
    if (!w || !w->alive || !w->proc || !*w->proc) return false;
    const std::shared_ptr<WindowProc> keep = w->proc;  // the window may go during the call
    return (*keep)(w->Handle(), e);
}

void QtWindowSystem::Impl::Deliver(QtWindow* w, const Event& e) {
    if (!Dispatch(w, e)) DefaultHandling(*this, w, e);
}

void QtWindowSystem::Impl::Paint(QtWindow* w, QPainter& painter) {
    QtPaintTarget target{&painter};
    Event paint;
    paint.type = EventType::Paint;
    paint.paint = reinterpret_cast<PaintTarget*>(&target);
    Dispatch(w, paint);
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

// ---- the window system ------------------------------------------------------

QtWindowSystem::QtWindowSystem() : d_(std::make_unique<Impl>()) {}

QtWindowSystem::~QtWindowSystem() {
    d_->help.reset();
    std::vector<QWidget*> tops;
    for (auto& [w, holder] : d_->windows) tops.push_back(w->top);
    d_->live.clear();
    for (QWidget* top : tops) delete top;
    d_->windows.clear();
    d_->tracker.reset();
    d_->receiver.reset();
    d_->app.reset();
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
    if (t->style & kWindowVisible) w->top->show();
    return w->Handle();
}

void QtWindowSystem::ShowWindow(WindowHandle h) {
    QtWindow* w = d_->Find(h);
    if (!w || w->top->isVisible()) return;
    w->top->show();
    w->top->raise();
    w->top->activateWindow();
    // Shown, a plain window has the focus itself (activation may say so again).
    if (!w->dialog) Send(w, EventType::FocusGained);
}

void QtWindowSystem::DestroyWindow(WindowHandle h) { d_->Destroy(d_->Find(h)); }

int QtWindowSystem::RunModalDialog(std::string_view name, WindowHandle owner, WindowProc proc) {
    const WindowTemplate* t = FindWindowTemplate(name);
    if (!t) return -1;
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
        frame->exec();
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

void QtWindowSystem::SetText(WindowHandle h, int id, std::string_view text) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    const QString q = Q(text);
    if (id == 0) {
        w->top->setWindowTitle(q);
        return;
    }
    if (id == kStatusBarId && w->statusBar) {
        w->statusBar->setText(q);
        return;
    }
    QWidget* c = w->Control(id);
    if (auto* label = qobject_cast<QLabel*>(c)) label->setText(q);
    else if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->setText(q);
    else if (auto* button = qobject_cast<QAbstractButton*>(c)) button->setText(q);
    else if (auto* box = qobject_cast<QGroupBox*>(c)) box->setTitle(q);
}

std::string QtWindowSystem::GetText(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    if (!w) return {};
    if (id == 0) return S(w->top->windowTitle());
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
    const int limit = chars > 0 ? chars : 32767;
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
}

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
    const int selected = list->currentIndex();
    list->addItem(Q(text));
    // Appending selects nothing: a list without a selection keeps none.
    if (selected < 0) list->setCurrentIndex(-1);
}

void QtWindowSystem::ListSelect(WindowHandle h, int id, int index) {
    auto* list = qobject_cast<QComboBox*>(d_->Control(h, id));
    if (!list) return;
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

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
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtWindowSystem::SetKeyFilter(WindowHandle h, int id, KeyFilter filter) {
    QtWindow* w = d_->Find(h);
    QWidget* c = w ? w->Control(id) : nullptr;
    if (!c) return;
    const bool hooked = w->keyFilters.count(id) != 0;
    w->keyFilters[id] = std::move(filter);
    if (!hooked) c->installEventFilter(new KeyFilterHook(w, id, c));
}

void QtWindowSystem::CheckMenuItem(WindowHandle h, int id, bool checked) {
    QtWindow* w = d_->Find(h);
    if (!w || !w->menuItems.count(id)) return;
    QAction* a = w->menuItems[id];
    // Checkable only while marked, so a choice never toggles the mark itself.
    a->setCheckable(checked);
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

bool QtWindowSystem::IsMenuItemEnabled(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    return w && w->menuItems.count(id) && w->menuItems[id]->isEnabled();
}

void QtWindowSystem::Invalidate(WindowHandle h, const Rect* r, bool) {
    // Qt repaints a region whole; the window procedure paints over it either way.
    QtWindow* w = d_->Find(h);
    if (!w) return;
    if (r) w->client->update(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
    else w->client->update();
}

Bitmap* QtWindowSystem::LoadBitmap(std::string_view name) {
    const BitmapResource* resource = FindBitmapResource(name);
    if (!resource) return nullptr;
    auto* bitmap = new QtBitmap{ImageOf(resource->pixels, 16)};
    return reinterpret_cast<Bitmap*>(bitmap);
}

void QtWindowSystem::DeleteBitmap(Bitmap* b) { delete reinterpret_cast<QtBitmap*>(b); }

void QtWindowSystem::DrawBitmap(PaintTarget* target, Bitmap* b, int x, int y) {
    if (!target || !b) return;
    auto* t = reinterpret_cast<QtPaintTarget*>(target);
    t->painter->drawImage(x, y, reinterpret_cast<QtBitmap*>(b)->image);
}

int QtWindowSystem::RunEventLoop() {
    if (!d_->quitPosted) d_->app->exec();
    d_->quitPosted = false;
    return d_->quitCode;
}

void QtWindowSystem::PostQuit(int exitCode) {
    d_->quitPosted = true;
    d_->quitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

void QtWindowSystem::PostEvent(WindowHandle w, const Event& e) {
    QCoreApplication::postEvent(d_->receiver.get(), new PostedEvent(w, e));
}

void QtWindowSystem::PumpEvents() {
    // Everything waiting, including what the handlers post meanwhile; the cap
    // only guards against a zero-period timer keeping the queue full forever.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QCoreApplication::sendPostedEvents();
    for (int round = 0; round < 1000; ++round) {
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
}

void QtWindowSystem::SetTimer(WindowHandle h, int id, uint32_t periodMs) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    std::unique_ptr<QTimer>& timer = w->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, w, id] {
            if (!d_->live.count(w)) return;
            Event tick;
            tick.type = EventType::Timer;
            tick.id = id;
            d_->Deliver(w, tick);
        });
    }
    timer->start(static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(periodMs, 1), 0x7FFFFFFF)));
}

void QtWindowSystem::KillTimer(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    auto it = w->timers.find(id);
    if (it == w->timers.end()) return;
    // The timer may be the one whose tick is running now.
    it->second->stop();
    it->second.release()->deleteLater();
    w->timers.erase(it);
}

MessageAnswer QtWindowSystem::MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                                         MessageButtons buttons, MessageIcon icon) {
    QtWindow* o = d_->Find(owner);
    d_->boxes.push_back(ShownBox{o ? owner : nullptr, std::string(text), std::string(caption), buttons, icon});

    const QMessageBox::Icon qicon = icon == MessageIcon::None ? QMessageBox::NoIcon : QMessageBox::Warning;
    const QMessageBox::StandardButtons qbuttons = buttons == MessageButtons::Ok
                                                      ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                                      : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QPointer<QMessageBox> box = new QMessageBox(qicon, Q(caption), Q(text), qbuttons, o ? o->top : nullptr);
    box->setTextFormat(Qt::PlainText);
    if (buttons == MessageButtons::Ok) {
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    } else {
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    if (!d_->boxAnswers.empty()) {
        const ScriptedBox script = d_->boxAnswers.front();
        d_->boxAnswers.pop_front();
        QTimer::singleShot(script.afterMs, box.data(), [box, script] {
            const QMessageBox::StandardButton which = script.answer == MessageAnswer::Yes      ? QMessageBox::Yes
                                                      : script.answer == MessageAnswer::No     ? QMessageBox::No
                                                      : script.answer == MessageAnswer::Cancel ? QMessageBox::Cancel
                                                                                               : QMessageBox::Ok;
            if (QAbstractButton* b = box->button(which)) b->click();
            else box->done(QMessageBox::Cancel);
        });
    }
    const int result = box->exec();
    delete box.data();

    MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    if (result == QMessageBox::Yes) answer = MessageAnswer::Yes;
    else if (result == QMessageBox::No) answer = MessageAnswer::No;
    else if (result == QMessageBox::Ok) answer = MessageAnswer::Ok;
    d_->FocusBackTo(owner);
    return answer;
}

bool QtWindowSystem::SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) {
    QtWindow* o = d_->Find(owner);
    QPointer<QFileDialog> dialog = new QFileDialog(o ? o->top : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The program asks about overwriting itself; the dialog must not ask too.
    // Qt's own dialog everywhere, so the filters and the suffix behave the same.
    dialog->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    QStringList filters;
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
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog->selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExtension.empty()) dialog->setDefaultSuffix(Q(request.defaultExtension));
    if (!request.fileName.empty()) dialog->selectFile(Q(request.fileName));

    ShownSaveDialog shown{o ? owner : nullptr, request.fileName, {}, S(dialog->selectedNameFilter()),
                          S(dialog->defaultSuffix()), !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
    for (const QString& f : filters) shown.nameFilters.push_back(S(f));
    d_->saveDialogs.push_back(shown);

    if (!d_->saveAnswers.empty()) {
        const ScriptedSave script = d_->saveAnswers.front();
        d_->saveAnswers.pop_front();
        QTimer::singleShot(script.afterMs, dialog.data(), [dialog, script] {
            if (!script.typedName) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QString::fromStdString(*script.typedName));
            static_cast<QDialog*>(dialog.data())->accept();  // as the Save button does
        });
    }
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (chosen) {
        const QString path = dialog->selectedFiles().constFirst();
        request.fileName = S(path);
        request.fileTitle = S(QFileInfo(path).fileName());
        const int index = filters.indexOf(dialog->selectedNameFilter());
        if (index >= 0) request.filterIndex = index + 1;
    }
    delete dialog.data();
    d_->FocusBackTo(owner);
    return chosen;
}

void QtWindowSystem::SetWaitCursor(bool waiting) {
    if (waiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++d_->waitCursorDepth;
    } else if (d_->waitCursorDepth > 0) {
        QApplication::restoreOverrideCursor();
        --d_->waitCursorDepth;
    }
}

uint32_t QtWindowSystem::NowMs() {
    const auto elapsed = std::chrono::steady_clock::now() - d_->start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool QtWindowSystem::IsSpaceDown() { return d_->x11 ? d_->x11->SpaceDown() : d_->tracker->spaceDown; }

bool QtWindowSystem::IsLeftButtonDown() { return d_->x11 ? d_->x11->LeftButtonDown() : d_->tracker->leftDown; }

void QtWindowSystem::HelpOpenContents(std::string_view helpFile) {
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

// ---- creation ----------------------------------------------------------------

namespace {

std::string RequestedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return argv[i + 1];
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env ? env : "";
}

bool WaylandPluginInstalled() {
    const QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    return QFileInfo::exists(dir + QStringLiteral("libqwayland-generic.so"));
}

}  // namespace

std::unique_ptr<QtWindowSystem> CreateQtWindowSystem(int& argc, char** argv) {
    bool chooseWayland = false;
    const std::string problem = DisplayProblem(RequestedPlatform(argc, argv), WaylandPluginInstalled(), &chooseWayland);
    // Only Wayland answers: Qt would try X first and abort.
    if (chooseWayland) qputenv("QT_QPA_PLATFORM", "wayland");
    if (!problem.empty()) {
        std::fprintf(stderr, "lentaro: cannot open a display: %s\n", problem.c_str());
        return nullptr;
    }

    std::unique_ptr<QtWindowSystem> system(new QtWindowSystem);
    QtWindowSystem::Impl& d = *system->d_;
    d.app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Lentaro"));
    if (const IconResource* icon = FindIconResource("Lentaro"))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ImageOf(icon->pixels, icon->size))));
    d.receiver = std::make_unique<PostedEventReceiver>(&d);
    d.tracker = std::make_unique<InputTracker>();
    d.app->installEventFilter(d.tracker.get());
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"))) d.x11 = X11InputState::Connect();
    return system;
}

}  // namespace platform::qt
