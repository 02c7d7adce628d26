// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording input that listens to the CD line: the line's 44100 Hz stereo
// frames mixed to mono and brought to the requested rate and width. While the
// disc plays, the line is the clock: every frame it carries is recorded, none
// twice and no silence between them, however the player's writes and the
// device's reads fall. While the disc does not play, the device's clock counts
// silence, as a sound card's input would.
#include <cstddef>
#include <cstdint>

#include "platform/cd_line.h"
#include "platform/line_resampler.h"
#include "platform/wave_header_queue.h"

namespace platform {

class CdLineInput {
public:
    // A device opens: `bits` is 8 (unsigned) or 16 (signed little-endian).
    void Open(uint32_t rate, uint16_t bits);
    // Recording begins: at the play start the line noted for it, else with
    // what the line carries from now on.
    void Start();
    // Up to `maxSamples` samples of the open format written to `out`: the
    // line's frames that have come, and, while the disc does not play and
    // the line is empty, silence for the time the device's clock has counted
    // since the last call (`clockSamples`: samples due since Start).
    size_t Read(uint8_t* out, size_t maxSamples, uint64_t clockSamples);
    // The recording ends: the rest of the line and the samples of its last
    // frames, until it returns 0.
    size_t Flush(uint8_t* out, size_t maxSamples);

    // The same conversion of frames handed in, for a passage read straight
    // from the source: Supply frames (kept until they are converted), then
    // Convert until it returns 0; `ending` once the last frames are in.
    void StartDirect(const int16_t* interleavedStereo, size_t frames);
    size_t Convert(uint8_t* out, size_t maxSamples, bool ending) { return Produce(out, maxSamples, ending); }

private:
    static constexpr size_t kLineChunk = 64;  // line frames taken at a time

    size_t Produce(uint8_t* out, size_t maxSamples, bool ending);
    bool Feed();
    void Put(uint8_t* out, float value) const;

    LineResampler resampler_;
    uint16_t bits_ = 16;
    uint16_t align_ = 2;
    bool waiting_ = false;  // for the line's frame `from_`
    uint32_t from_ = 0;
    bool pending_ = false;  // frames pushed whose last samples are still to come
    uint64_t lastClock_ = 0;
    uint64_t silenceOwed_ = 0;
    int16_t stereo_[kLineChunk * 2] = {};
    uint32_t discFrames_[kLineChunk] = {};
    size_t held_ = 0;
    size_t heldAt_ = 0;
    const int16_t* direct_ = nullptr;  // frames handed in; the line is not read
    size_t directLeft_ = 0;
};

// Fills the buffers queued on a CD-line input in order and hands each full
// one back to `target`; with nothing queued the sound goes to `scratch` and
// is lost, as on a card. `ending` flushes the line for a reset.
void FillFromLine(CdLineInput& line, HeaderQueue& queue, uint32_t& frontFilled, uint16_t blockAlign,
                  WindowHandle target, uint8_t* scratch, size_t scratchBytes, uint64_t clockSamples, bool ending);

}  // namespace platform
