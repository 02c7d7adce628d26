// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_waveform.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qt/qt_window.h"

namespace platform::qt {

namespace {

// qRgb() gives opaque 32-bit values, which DrawWaveform stores straight into the image's rows.
constexpr QRgb kBackground = qRgb(24, 28, 36);
constexpr QRgb kWave = qRgb(110, 200, 140);
constexpr QRgb kBandWave = qRgb(170, 240, 190);
constexpr QRgb kBand = qRgb(52, 74, 110);
constexpr QRgb kEdge = qRgb(255, 210, 80);
constexpr QRgb kPlayhead = qRgb(255, 255, 255);
constexpr QRgb kMiddle = qRgb(60, 66, 78);

// The strip's frame at device column x.
uint64_t FrameAtDevice(const WaveformStrip& strip, int x, double scale) { return strip.FrameAt(x / scale); }

}  // namespace

// Paints every pixel of a 32-bit image: wave and band first, then the band's edges, then the
// playhead, each over the last. `scale` is device pixels per strip unit. Without peaks the
// background, band and marks are still drawn.
void DrawWaveform(QImage& image, const WavePeaks* peaks, const WaveformStrip& strip, double scale,
                  uint64_t playFrame) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return;
    const WaveformMarks& m = strip.Marks();
    const int mid = h / 2;
    const double half = (h - 1) / 2.0;
    // Levels of 128 either way span the height. With h = 100, mid is 50 and half 49.5: level 128
    // lands on row 1, while -128 gives 99.5, rounds to 100 and is clamped to 99, the last row.
    auto yOf = [&](int level) { return std::clamp(static_cast<int>(std::lround(mid - level * half / 128.0)), 0, h - 1); };
    // floor() matters left of the view: -0.5 becomes -1, where a bare cast would give column 0.
    // The 1 and 0 used without a band make an empty range.
    const int bandFrom = m.band ? static_cast<int>(std::floor(strip.XOf(m.bandFirst) * scale)) : 1;
    const int bandTo = m.band ? static_cast<int>(std::floor(strip.XOf(m.bandLast) * scale)) : 0;
    // Each column's span first, then the picture row by row, as it lies in memory.
    std::vector<int> tops(static_cast<size_t>(w), h), bottoms(static_cast<size_t>(w), -1);
    if (peaks) {
        for (int x = 0; x < w; ++x) {
            const uint64_t from = FrameAtDevice(strip, x, scale);
            // Zoomed in, neighbouring columns can fall on the same frame; the minimum of one frame
            // keeps the range from being empty.
            const uint64_t to = std::max(from + 1, FrameAtDevice(strip, x + 1, scale));
            int low = 0, high = 0;
            // A column skipped here keeps top h and bottom -1, which no row can satisfy, so it
            // shows no wave.
            if (!peaks->Range(from, to, &low, &high)) continue;
            tops[static_cast<size_t>(x)] = yOf(high);
            bottoms[static_cast<size_t>(x)] = yOf(low);
        }
    }
    // Clamping the end to no less than inFrom turns a reversed or wholly outside band into an
    // empty one.
    const int inFrom = std::clamp(bandFrom, 0, w), inTo = std::clamp(bandTo, inFrom, w);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb plain = y == mid ? kMiddle : kBackground, banded = y == mid ? kMiddle : kBand;
        for (int x = 0; x < w; ++x) {
            const bool inBand = m.band && x >= inFrom && x < inTo;
            const bool lit = y >= tops[static_cast<size_t>(x)] && y <= bottoms[static_cast<size_t>(x)];
            row[x] = lit ? (inBand ? kBandWave : kWave) : (inBand ? banded : plain);
        }
    }
    // Clips each column itself, since callers pass positions that may lie outside the image. An
    // edge out of view thus stays hidden instead of sticking to the border.
    auto line = [&](int x, QRgb colour, int thick) {
        for (int dx = 0; dx < thick; ++dx) {
            const int cx = x + dx;
            if (cx < 0 || cx >= w) continue;
            for (int y = 0; y < h; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[cx] = colour;
        }
    };
    const int thick = std::max(1, static_cast<int>(std::lround(scale)));
    if (m.band) {
        line(bandFrom, kEdge, thick);
        // The band excludes its end column, so this edge is drawn inside it: with bandTo 200 and
        // thick 2 it covers columns 198 and 199.
        line(bandTo - thick, kEdge, thick);
    }
    if (m.playhead) line(static_cast<int>(std::floor(strip.XOf(playFrame) * scale)), kPlayhead, thick);
}

WaveformWidget::WaveformWidget(QtWindow* window, int id, QWidget* parent)
    : QWidget(parent), window_(window), id_(id) {
    // Qt then does not erase the background first, which is sound because paintEvent covers the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setCursor(Qt::IBeamCursor);
    tick_.setInterval(33);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    // PlayFrameNow reads this clock, so it must run even before the first SetMarks.
    sinceMarks_.start();
}

void WaveformWidget::SetPeaks(std::shared_ptr<const WavePeaks> peaks) {
    // Compared before peaks_ is replaced: handing over the same peaks again leaves the strip's
    // track alone.
    if (peaks != peaks_) strip_.SetTrack(peaks ? peaks->TotalFrames() : 0);
    peaks_ = std::move(peaks);
    drawnReady_ = 0;
    Tick();
    update();
}

void WaveformWidget::SetMarks(const WaveformMarks& marks) {
    // Marks arriving during a drag are dropped, not kept for later.
    if (strip_.Dragging()) return;  // the user holds the band
    strip_.SetMarks(marks);
    // The clock must restart with the marks, because PlayFrameNow extrapolates from the two
    // together.
    sinceMarks_.restart();
    Tick();
    update();
}

uint64_t WaveformWidget::PlayFrameNow() const {
    const WaveformMarks& m = strip_.Marks();
    if (m.playRate == 0) return m.playFrame;
    // Runs on from the last position told, no further than a tick of the
    // position's own timer ahead.
    const double ahead = std::min<double>(sinceMarks_.elapsed(), 250) / 1000.0 * m.playRate;
    // At 48000 frames a second, 100 ms after a mark at frame 48000 this gives 52800; from 250 ms
    // on it stays at 60000. The lower bound keeps the conversion to unsigned defined.
    const double at = std::max(0.0, static_cast<double>(m.playFrame) + ahead);
    return static_cast<uint64_t>(at);
}

// Serves both as the timer's slot and as a direct call from the setters, and starts or stops the
// timer to match. Complete() is read before ReadyFrames(), so the tick that finds the peaks
// complete still repaints for the last of them.
void WaveformWidget::Tick() {
    const bool arriving = peaks_ && !peaks_->Complete();
    const bool running = strip_.Marks().playhead && strip_.Marks().playRate != 0;
    if (peaks_ && peaks_->ReadyFrames() != drawnReady_) update();
    if (running) update();
    // Starting an active timer would begin its interval anew, hence the check.
    if ((arriving || running) && !tick_.isActive()) tick_.start();
    if (!arriving && !running) tick_.stop();
}

void WaveformWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    strip_.SetWidth(width());
}

void WaveformWidget::paintEvent(QPaintEvent*) {
    const double scale = devicePixelRatioF();
    strip_.SetWidth(width());
    // The image is in device pixels: a width of 300 at scale 1.5 gives 450 columns.
    const QSize device(std::max(1, static_cast<int>(std::lround(width() * scale))),
                       std::max(1, static_cast<int>(std::lround(height() * scale))));
    if (image_.size() != device) image_ = QImage(device, QImage::Format_RGB32);
    // Noted before drawing, so peaks that arrive meanwhile differ from this count and cause
    // another repaint.
    if (peaks_) drawnReady_ = peaks_->ReadyFrames();
    DrawWaveform(image_, peaks_.get(), strip_, scale, PlayFrameNow());
    // Makes drawImage lay the picture out at the widget's logical size; the image's own width and
    // height stay in device pixels.
    image_.setDevicePixelRatio(scale);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image_);
}

void WaveformWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !peaks_) return;
    strip_.SetWidth(width());
    strip_.Press(e->position().x(), kWaveformGrab);
}

void WaveformWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!strip_.Dragging()) return;
    const WaveformStrip::Edit edit = strip_.Move(e->position().x());
    // Comes before Report, which runs the window procedure; the window may go during that call, so
    // nothing of the widget is touched afterwards.
    update();
    Report(edit);
}

void WaveformWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !strip_.Dragging()) return;
    const WaveformStrip::Edit edit = strip_.Release(e->position().x());
    update();
    Report(edit);
}

void WaveformWidget::Report(const WaveformStrip::Edit& edit) {
    // Code 0 means the movement left nothing to tell.
    if (edit.code == 0 || !window_ || !window_->alive) return;
    Event ev;
    ev.type = EventType::WaveformEdit;
    ev.id = id_;
    ev.code = edit.code;
    ev.frameFrom = edit.from;
    ev.frameTo = edit.to;
    window_->events->Deliver(window_, ev);
}

void WaveformWidget::wheelEvent(QWheelEvent* e) {
    // Whole notches of 120; a touchpad's small steps add up to them.
    wheelAngle_ += e->angleDelta().y();
    // Division truncates toward zero and the remainder is kept: -100 gives no step, a further -50
    // makes -150, one step back with -30 left over.
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    if (steps != 0) {
        strip_.SetWidth(width());
        strip_.Zoom(e->position().x(), steps);
        update();
    }
    // Accepted even without a whole step, so the wheel does not pass on to the parent.
    e->accept();
}

}  // namespace platform::qt
