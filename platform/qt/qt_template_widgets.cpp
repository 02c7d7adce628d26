// SPDX-License-Identifier: GPL-3.0-or-later
// Qt widgets built from the templates: each control, the menu bar, the status
// bar and the frame of a plain window or a dialog, sized in dialog units and
// wired so that clicks, list choices and menu items become commands.
#include "platform/qt/qt_window_system_impl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/qt/qt_dialog_units.h"
#include "platform/qt/qt_waveform.h"

namespace platform::qt {

namespace {

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent) {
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
        // Enter presses the focused button, as Space does; in a dialog Qt
        // also makes it the default while it has the focus.
        button->setAutoDefault(true);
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
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setSingleStep(1);
        slider->setPageStep(10);
        // Reached by Tab as the other controls are, and by a click.
        slider->setFocusPolicy(Qt::StrongFocus);
        return slider;
    }
    case ControlKind::EtchedLine: {
        auto* line = new QFrame(parent);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return line;
    }
    case ControlKind::Waveform: break;  // made by Build, which knows the window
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
            // "text\tCtrl+O": the part after the tab is the item's shortcut,
            // any further tab-separated keys choose it too.
            const QStringList parts = text.split('\t');
            QAction* action = into->addAction(parts.front());
            QList<QKeySequence> keys;
            for (qsizetype k = 1; k < parts.size(); ++k) keys.append(QKeySequence(parts[k]));
            action->setShortcuts(keys);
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
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        // The program sets its values with the signals blocked: what arrives
        // here is the user's.
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                         [w, id](int) { Send(w, EventType::Command, id, kSliderMoved); });
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        // Only the user's choice; programmatic selection stays silent.
        QObject::connect(list, &QComboBox::activated, list,
                         [w, id](int) { Send(w, EventType::Command, id, kListSelectionConfirmed); });
    }
}

}  // namespace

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
    const bool sizable = !w->dialog && (t.style & kWindowSizable) != 0;
    if (sizable) flags |= Qt::WindowMaximizeButtonHint;

    QFont font = app->font();
    if (t.fontName) {
        // A window that grows keeps the template's face at the desktop's size
        // (or the template's, when that is larger).
        const qreal desktop = sizable ? app->font().pointSizeF() : 0;
        font = QFont(QString::fromUtf8(t.fontName));
        font.setPointSizeF(std::max<qreal>(t.fontPoints, desktop));
        // "Arial" and "MS Sans Serif" resolve through fontconfig to metric twins.
        font.setStyleHint(QFont::SansSerif);
    }
    const DialogBaseUnits units = BaseUnitsOf(font);
    // Asked of the window manager too: a window mapped this way is not focused.
    const bool noActivate = (t.style & kWindowNoActivate) != 0;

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
        if (!sizable) frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    if (noActivate) w->top->setAttribute(Qt::WA_ShowWithoutActivating);
    w->top->setFont(font);
    w->top->setWindowTitle(QString::fromUtf8(t.title ? t.title : ""));
    const int clientW = units.ToPixelsX(t.width), clientH = units.ToPixelsY(t.height);
    if (sizable) w->client->SetTemplateSize(clientW, clientH);
    else w->client->setFixedSize(clientW, clientH);

    std::vector<QWidget*> groupBoxes;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        QWidget* control = c.kind == ControlKind::Waveform ? new WaveformWidget(w, c.id, w->client)
                                                           : MakeControl(c, w->client);
        int height = units.ToPixelsY(c.height);
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            // The template's height is that of the dropped list.
            const int closed = list->sizeHint().height();
            const int rows = (height - closed) / std::max(1, list->fontMetrics().height());
            list->setMaxVisibleItems(std::max(1, rows));
            height = closed;
        }
        if (c.kind == ControlKind::EtchedLine) height = std::max(height, 2);
        const int left = units.ToPixelsX(c.x), top = units.ToPixelsY(c.y);
        if (sizable)
            w->client->Place(control, Rect{left, top, left + units.ToPixelsX(c.width), top + height},
                             (c.style & kStyleGrowingText) != 0);
        else
            control->setGeometry(left, top, units.ToPixelsX(c.width), height);
        if (c.style & kStyleDisabled) control->setEnabled(false);
        if (c.kind == ControlKind::GroupBox) groupBoxes.push_back(control);
        if (c.id != kNoId) {
            w->controls[c.id] = control;
            ConnectCommands(w, c.id, control);
        }
    }
    // A group box only frames its neighbours; it must not catch their clicks.
    for (QWidget* box : groupBoxes) box->lower();
    if (sizable) w->focusFrame = new FocusFrame(w, w->client);

    if (!owner && (t.x || t.y) && w->dialog) {
        // A window of its own (the progress window) still opens over the
        // program's main window, not at the corner of the screen.
        QPoint origin;
        for (QtWindow* other : live) {
            if (other->alive && !other->dialog && other->top && other->top->isVisible()) {
                origin = other->top->geometry().topLeft();
                break;
            }
        }
        w->top->move(origin + QPoint(units.ToPixelsX(t.x), units.ToPixelsY(t.y)));
    }

    QObject::connect(w->top, &QObject::destroyed, receiver.get(), [this, w] { windows.erase(w); });
    windows[w] = std::move(holder);
    live.insert(w);
    return w;
}

}  // namespace platform::qt
