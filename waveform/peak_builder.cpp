// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform/peak_builder.h"

#include <algorithm>
#include <vector>

namespace waveform {

namespace {
// A second of audio a read: the first pixels come at once, and a seek the
// player's reads force on a shared stream is paid rarely.
constexpr size_t kPieceFrames = 44100;
}  // namespace

std::shared_ptr<platform::WavePeaks> PeakBuilder::Start(uint64_t first, uint64_t frames, FrameReader read) {
    Cancel();
    auto peaks = std::make_shared<platform::WavePeaks>(frames);
    cancelled_ = false;
    succeeded_ = false;
    thread_ = std::thread([this, peaks, first, frames, read = std::move(read)] {
        std::vector<int16_t> piece(2 * kPieceFrames);
        for (uint64_t done = 0; done < frames; done += kPieceFrames) {
            if (cancelled_.load(std::memory_order_relaxed)) return;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceFrames, frames - done));
            if (!read(first + done, piece.data(), n)) return;
            peaks->Add(piece.data(), n, 2);
        }
        succeeded_ = true;
    });
    return peaks;
}

void PeakBuilder::Cancel() {
    cancelled_ = true;
    Wait();
}

void PeakBuilder::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace waveform
