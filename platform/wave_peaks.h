// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A track's outline for the waveform strip: the lowest and highest sample of
// every kPeakFrames frames, as signed 8-bit levels, and a coarser level of
// every kCoarseFactor of those for a strip zoomed far out. One thread fills it
// from the start on while others read what is ready, so it can be drawn as it
// comes. 44100 Hz stereo: an hour takes about 660 KB.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr uint32_t kPeakFrames = 512;
constexpr uint32_t kCoarseFactor = 16;

class WavePeaks {
public:
    // A track of `frames` frames; nothing is ready yet.
    explicit WavePeaks(uint64_t frames);
    WavePeaks(const WavePeaks&) = delete;
    WavePeaks& operator=(const WavePeaks&) = delete;

    uint64_t TotalFrames() const { return frames_; }
    // Frames from the start whose peaks may be read.
    uint64_t ReadyFrames() const { return ready_.load(std::memory_order_acquire); }
    bool Complete() const { return ReadyFrames() >= frames_; }

    // The writer: the next `count` interleaved frames of `channels` 16-bit
    // channels. Frames past the track's length are ignored.
    void Add(const int16_t* samples, size_t count, int channels);
    // The writer: stored peaks (from a cache), every one at once.
    bool Load(const std::vector<int8_t>& fine);

    // The lowest and highest level (-128..127) from frame `from` to `to`
    // (not included), from the level fine enough for the span; false when
    // none of it is ready.
    bool Range(uint64_t from, uint64_t to, int* low, int* high) const;

    // The fine level, two bytes (low, high) a peak: what a cache keeps.
    const std::vector<int8_t>& Fine() const { return fine_; }
    size_t MemoryBytes() const { return fine_.capacity() + coarse_.capacity(); }

private:
    void CloseCoarse(size_t coarseIndex);
    uint64_t frames_;
    std::vector<int8_t> fine_;    // 2 per kPeakFrames
    std::vector<int8_t> coarse_;  // 2 per kPeakFrames * kCoarseFactor
    // Writer only: where it stands and the peak it is gathering.
    uint64_t written_ = 0;
    int low_ = 0, high_ = 0;
    std::atomic<uint64_t> ready_{0};
};

// Where a strip stands: the band (the cycle or the section), the play
// position, in frames of the track; and how the play position runs on by
// itself between updates (frames a second; 0 while it stands still).
struct WaveformMarks {
    bool band = false;
    uint64_t bandFirst = 0, bandLast = 0;  // last not included
    bool playhead = false;
    uint64_t playFrame = 0;
    double playRate = 0;
};

// The edits a strip reports, as Event::code of a WaveformEdit event, with
// Event::frameFrom and frameTo. A band moves on an edge's drag or a drag
// across the strip; a click puts the play position at frameFrom. While a
// drag goes on, each move that changes the band reports it as held so far
// (and a drag given up reports the band it began with).
constexpr int kWaveformBand = 1;
constexpr int kWaveformSeek = 2;
constexpr int kWaveformDragging = 3;
// How near an edge, in pixels, a press takes hold of it.
constexpr double kWaveformGrab = 6;

// The strip's geometry and gestures, shared by both window backends so a
// test sees the same answers from either: which frames each pixel column
// shows, where the marks fall, and what a press, a drag and a release mean.
class WaveformStrip {
public:
    void SetTrack(uint64_t frames);  // the whole track in view, no gesture
    void SetMarks(const WaveformMarks& marks) { marks_ = marks; }
    const WaveformMarks& Marks() const { return marks_; }
    void SetWidth(int pixels) { width_ = pixels > 0 ? pixels : 1; }
    int Width() const { return width_; }
    uint64_t ViewFirst() const { return viewFirst_; }
    uint64_t ViewLast() const { return viewLast_; }

    // Column x's first frame; x may be Width() (the view's end).
    uint64_t FrameAt(double x) const;
    double XOf(uint64_t frame) const;

    // The wheel at x: each step in zooms by a quarter around the frame under x
    // (negative steps zoom out), down to a few frames a column.
    void Zoom(double x, int steps);

    struct Edit {
        int code = 0;  // 0: nothing to report
        uint64_t from = 0, to = 0;
    };
    // `grab` is how near an edge, in pixels, a press takes it.
    void Press(double x, double grab);
    Edit Move(double x);
    Edit Release(double x);
    bool Dragging() const { return gesture_ != Gesture::None; }

private:
    enum class Gesture { None, Pending, StartEdge, EndEdge, Selecting };
    uint64_t Clamp(double x) const;
    uint64_t frames_ = 0;
    uint64_t viewFirst_ = 0, viewLast_ = 0;
    int width_ = 1;
    WaveformMarks marks_;
    Gesture gesture_ = Gesture::None;
    double pressX_ = 0;
    uint64_t anchor_ = 0;  // the edge that stays, or where a selection began
    WaveformMarks pressed_;  // the marks as the press found them
};

// The levels column x of the strip shows (-128..127); false where no peak
// of it is ready.
bool ColumnLevels(const WavePeaks& peaks, const WaveformStrip& strip, int x, int* low, int* high);

}  // namespace platform
