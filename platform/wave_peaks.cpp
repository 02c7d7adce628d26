// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wave_peaks.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Reduces 16-bit audio to low/high peaks at two resolutions, and maps a pixel strip onto a track's
// frames for drawing, zooming and mouse edits. Add gathers peaks in order and publishes whole ones
// through ready_; Range clips a query to that count, so it can run beside the writer. Load instead
// fills both levels at once, before any samples have been added. In the strip, Press, then Move,
// then Release turn a gesture into Edits. ColumnLevels joins the halves, asking Range for the
// frames under a column.
constexpr uint64_t kCoarseFrames = uint64_t{kPeakFrames} * kCoarseFactor;

// Rounds up so a short tail gets its own peak: 1000 frames at 512 each give (1000 + 511) / 512 =
// 2.
size_t PeaksOf(uint64_t frames, uint64_t per) { return static_cast<size_t>((frames + per - 1) / per); }

// Rounded outwards, so a quiet passage still shows as more than a line.
int LowLevel(int sample) { return sample >> 8; }
// Adding 255 makes the shift round up: 100 gives 1 here but 0 in LowLevel. 32767 would reach 128,
// which int8_t cannot hold, hence the cap.
int HighLevel(int sample) { return std::min(127, (sample + 255) >> 8); }

}  // namespace

WavePeaks::WavePeaks(uint64_t frames)
    : frames_(frames), fine_(2 * PeaksOf(frames, kPeakFrames)), coarse_(2 * PeaksOf(frames, kCoarseFrames)) {}

void WavePeaks::CloseCoarse(size_t c) {
    // The last group may be short: with 20 fine peaks, group 1 covers only 16 to 19.
    const size_t first = c * kCoarseFactor, last = std::min(first + kCoarseFactor, fine_.size() / 2);
    int8_t low = 127, high = -128;
    for (size_t i = first; i < last; ++i) {
        low = std::min(low, fine_[2 * i]);
        high = std::max(high, fine_[2 * i + 1]);
    }
    coarse_[2 * c] = low;
    coarse_[2 * c + 1] = high;
}

void WavePeaks::Add(const int16_t* samples, size_t count, int channels) {
    if (written_ >= frames_ || channels <= 0) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, frames_ - written_));
    for (size_t f = 0; f < count; ++f) {
        // A peak may span several calls, so its extremes are members, reset only at a peak's
        // start, to values the first sample replaces.
        if (written_ % kPeakFrames == 0) {
            low_ = 32767;
            high_ = -32768;
        }
        for (int ch = 0; ch < channels; ++ch) {
            const int s = samples[f * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
            low_ = std::min(low_, s);
            high_ = std::max(high_, s);
        }
        ++written_;
        // The track's last peak may close early. written_ has already moved on, so the - 1 below
        // finds the peak just finished: 512 gives 0, not 1.
        if (written_ % kPeakFrames == 0 || written_ == frames_) {
            const size_t i = static_cast<size_t>((written_ - 1) / kPeakFrames);
            fine_[2 * i] = static_cast<int8_t>(LowLevel(low_));
            fine_[2 * i + 1] = static_cast<int8_t>(HighLevel(high_));
            if ((i + 1) % kCoarseFactor == 0 || written_ == frames_) CloseCoarse(i / kCoarseFactor);
        }
    }
    // Readers see whole peaks only.
    const uint64_t whole = written_ == frames_ ? frames_ : written_ / kPeakFrames * kPeakFrames;
    // Stored after the peak bytes, so a reader that acquires this count also sees them. With 1300
    // of 5000 frames written it is 1024.
    ready_.store(whole, std::memory_order_release);
}

bool WavePeaks::Load(const std::vector<int8_t>& fine) {
    if (fine.size() != fine_.size() || written_ != 0) return false;
    for (size_t i = 0; i + 1 < fine.size(); i += 2) {
        if (fine[i] > fine[i + 1]) return false;  // no real peak is upside down
    }
    fine_ = fine;
    for (size_t c = 0; c < coarse_.size() / 2; ++c) CloseCoarse(c);
    // Marks the track as fully written, so a later Add returns at once.
    written_ = frames_;
    ready_.store(frames_, std::memory_order_release);
    return true;
}

bool WavePeaks::Range(uint64_t from, uint64_t to, int* low, int* high) const {
    // Read once, so the clipped end and the closed coarse peaks agree while the writer moves on.
    const uint64_t ready = ReadyFrames();
    to = std::min(to, ready);
    if (from >= to) return false;
    int lo = 127, hi = -128;
    auto take = [&](const std::vector<int8_t>& level, size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            lo = std::min<int>(lo, level[2 * i]);
            hi = std::max<int>(hi, level[2 * i + 1]);
        }
    };
    // The coarse level once a span covers several of its peaks, as far as
    // its peaks are closed; the fine level for the rest.
    uint64_t fineFrom = from;
    // For 10000 to 30000 with 30208 ready, three coarse peaks of 8192 are closed: coarse 1 and 2
    // are taken, then fine peaks 48 to 58 from frame 24576.
    if (to - from >= 2 * kCoarseFrames) {
        const size_t closed = ready >= frames_ ? coarse_.size() / 2 : static_cast<size_t>(ready / kCoarseFrames);
        const size_t first = static_cast<size_t>(from / kCoarseFrames);
        const size_t last = std::min(static_cast<size_t>((to + kCoarseFrames - 1) / kCoarseFrames), closed);
        if (last > first) {
            take(coarse_, first, last);
            fineFrom = std::max<uint64_t>(from, uint64_t{last} * kCoarseFrames);
        }
    }
    if (fineFrom < to)
        take(fine_, static_cast<size_t>(fineFrom / kPeakFrames),
             std::min(static_cast<size_t>((to + kPeakFrames - 1) / kPeakFrames), fine_.size() / 2));
    if (lo > hi) return false;
    *low = lo;
    *high = hi;
    return true;
}

void WaveformStrip::SetTrack(uint64_t frames) {
    frames_ = frames;
    viewFirst_ = 0;
    viewLast_ = frames;
    gesture_ = Gesture::None;
}

uint64_t WaveformStrip::FrameAt(double x) const {
    const double span = static_cast<double>(viewLast_ - viewFirst_);
    const double at = static_cast<double>(viewFirst_) + span * std::clamp(x, 0.0, double(width_)) / width_;
    return std::min(viewLast_, static_cast<uint64_t>(std::llround(at)));
}

double WaveformStrip::XOf(uint64_t frame) const {
    if (viewLast_ <= viewFirst_) return 0;
    // Converted before subtracting, so a frame left of the view gives a negative x instead of
    // wrapping.
    return (static_cast<double>(frame) - static_cast<double>(viewFirst_)) * width_ /
           static_cast<double>(viewLast_ - viewFirst_);
}

void WaveformStrip::Zoom(double x, int steps) {
    if (frames_ == 0 || steps == 0) return;
    const double at = static_cast<double>(FrameAt(x));
    const double share = std::clamp(x / width_, 0.0, 1.0);
    const double minSpan = std::min<double>(static_cast<double>(frames_), 4.0 * width_);
    double span = static_cast<double>(viewLast_ - viewFirst_) * std::pow(0.75, steps);
    span = std::clamp(span, minSpan, static_cast<double>(frames_));
    // Keeps the frame under x in place unless the view meets a track end: 100000 frames, x
    // halfway, one step gives span 75000 and first 50000 - 37500 = 12500.
    double first = std::clamp(at - share * span, 0.0, static_cast<double>(frames_) - span);
    viewFirst_ = static_cast<uint64_t>(std::llround(first));
    viewLast_ = std::min(frames_, viewFirst_ + static_cast<uint64_t>(std::llround(span)));
}

uint64_t WaveformStrip::Clamp(double x) const { return FrameAt(x); }

void WaveformStrip::Press(double x, double grab) {
    pressX_ = x;
    pressed_ = marks_;
    gesture_ = Gesture::Pending;
    if (!marks_.band) return;
    const double dStart = std::abs(x - XOf(marks_.bandFirst)), dEnd = std::abs(x - XOf(marks_.bandLast));
    // Of two edges within reach, the nearer; on a narrow band, the end when
    // pressed right of the start.
    if (std::min(dStart, dEnd) > grab) return;
    const bool end = dEnd < dStart || (dEnd == dStart && x > XOf(marks_.bandFirst));
    gesture_ = end ? Gesture::EndEdge : Gesture::StartEdge;
    // The opposite edge stays fixed while Move drags the held one, with no threshold to pass
    // first.
    anchor_ = end ? marks_.bandFirst : marks_.bandLast;
}

WaveformStrip::Edit WaveformStrip::Move(double x) {
    constexpr double kDragThreshold = 3;
    if (gesture_ == Gesture::Pending && std::abs(x - pressX_) >= kDragThreshold) {
        gesture_ = Gesture::Selecting;
        // Starts at the press, not at x, so the pixels spent reaching the threshold belong to the
        // selection.
        anchor_ = Clamp(pressX_);
    }
    if (gesture_ == Gesture::None || gesture_ == Gesture::Pending) return {};
    const uint64_t at = Clamp(x);
    const WaveformMarks before = marks_;
    marks_.band = true;
    // Ordering the two lets a drag cross its anchor without turning the band around.
    marks_.bandFirst = std::min(anchor_, at);
    marks_.bandLast = std::max(anchor_, at);
    if (before.band && before.bandFirst == marks_.bandFirst && before.bandLast == marks_.bandLast) return {};
    return {kWaveformDragging, marks_.bandFirst, marks_.bandLast};
}

WaveformStrip::Edit WaveformStrip::Release(double x) {
    // Takes in the final position while the gesture is still live; its Edit is dropped because the
    // switch reports the outcome.
    Move(x);
    const Gesture g = gesture_;
    gesture_ = Gesture::None;
    switch (g) {
        case Gesture::None: return {};
        case Gesture::Pending: return {kWaveformSeek, Clamp(x), Clamp(x)};
        default:
            if (marks_.bandLast > marks_.bandFirst) return {kWaveformBand, marks_.bandFirst, marks_.bandLast};
            // Given up on an empty band: whoever followed the drag shows the old one again.
            marks_ = pressed_;
            if (!pressed_.band) return {};
            return {kWaveformDragging, pressed_.bandFirst, pressed_.bandLast};
    }
}

bool ColumnLevels(const WavePeaks& peaks, const WaveformStrip& strip, int x, int* low, int* high) {
    // On a track with fewer frames than pixels, neighbouring columns can start at the same frame;
    // one frame at least keeps the range from being empty.
    const uint64_t from = strip.FrameAt(x), to = std::max(from + 1, strip.FrameAt(x + 1));
    return peaks.Range(from, to, low, high);
}

}  // namespace platform
