// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waveform strip as a Qt widget: the peaks drawn column by column in
// device pixels (sharp at any scale), the band and the play position over
// them; the mouse edits the band, seeks and zooms. Not for the engines.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "platform/wave_peaks.h"

namespace platform::qt {

struct QtWindow;

// Draws a strip into `image` (its size in device pixels; `scale` device
// pixels a strip pixel), the play position `playFrame` where it falls.
void DrawWaveform(QImage& image, const WavePeaks* peaks, const WaveformStrip& strip, double scale,
                  uint64_t playFrame);

class WaveformWidget : public QWidget {
public:
    WaveformWidget(QtWindow* window, int id, QWidget* parent);
    void SetPeaks(std::shared_ptr<const WavePeaks> peaks);
    void SetMarks(const WaveformMarks& marks);
    const WaveformStrip& Strip() const { return strip_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Tick();  // redraws while peaks arrive or the play position runs
    uint64_t PlayFrameNow() const;
    void Report(const WaveformStrip::Edit& edit);  // to the window, as a WaveformEdit
    QtWindow* window_;
    int id_;
    std::shared_ptr<const WavePeaks> peaks_;
    WaveformStrip strip_;
    QTimer tick_;
    QElapsedTimer sinceMarks_;
    uint64_t drawnReady_ = 0;
    int wheelAngle_ = 0;
    QImage image_;
};

}  // namespace platform::qt
