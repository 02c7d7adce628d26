// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording input that listens to the CD line: the line's 44100 Hz stereo
// frames mixed to mono and brought to the requested rate and width, with
// silence wherever the line has nothing (paused, stopped, no disc), as a sound
// card input would. The caller paces it by its own clock and asks for exactly
// the samples that clock says are due.
#include <cstddef>
#include <cstdint>

#include "platform/cd_line.h"

typedef struct SRC_STATE_tag SRC_STATE;

namespace platform {

class CdLineInput {
public:
    // `cushionFrames` of line audio are held back before listening starts, so
    // the player's bursts and the two clocks' jitter never cut the sound.
    explicit CdLineInput(size_t cushionFrames);
    ~CdLineInput();
    CdLineInput(const CdLineInput&) = delete;
    CdLineInput& operator=(const CdLineInput&) = delete;

    // False when the converter could not be set up; the device cannot open.
    bool Ready() const { return converter_ != nullptr; }

    // A device opens: `bits` is 8 (unsigned) or 16 (signed little-endian).
    void Open(uint32_t rate, uint16_t bits);
    // Recording begins: what the line heard before now is not part of it.
    void Start();
    // Writes `samples` mono samples of the open format to `out`.
    void Read(uint8_t* out, size_t samples);

private:
    static constexpr size_t kLineChunk = 64;   // line frames handed to the converter at a time
    static constexpr size_t kOutChunk = 256;   // samples converted at a time

    static long Supply(void* self, float** data);
    long Supply(float** data);
    void Discard(size_t frames);

    const size_t cushion_;
    SRC_STATE* converter_ = nullptr;
    double ratio_ = 1.0;
    uint16_t bits_ = 16;
    bool flowing_ = false;  // the cushion has filled and the line is being heard
    int16_t stereo_[kLineChunk * 2] = {};
    float mono_[kLineChunk] = {};
    float converted_[kOutChunk] = {};
};

}  // namespace platform
