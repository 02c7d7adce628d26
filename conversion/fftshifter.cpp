// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/fftshifter.h"

namespace conversion {

// Moves a block's spectrum to higher bins to raise its pitch. SetBlockSize comes first; then n
// samples are pushed, Process transforms, remaps and transforms back, and the results are popped.
// The freq arrays hold the spectrum while the time arrays receive the moved bins, which the
// inverse transform reads.
void FFTSHIFTER::SetBlockSize(uint32_t n) {
    blockSize = n;
    writeIndex = 0;
    readIndex = 0;
    PrepareTables(n);
}

// The rate does not matter to the index maps.
void FFTSHIFTER::SetMode(int32_t newCode, int32_t) { code = newCode; }

void FFTSHIFTER::MoveBins() {
    const uint32_t n = blockSize;
    auto copy = [this](uint32_t to, uint32_t from) {
        timeRe[to] = freqRe[from];
        timeIm[to] = freqIm[from];
    };
    auto clear = [this](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            timeRe[i] = 0.0f;
            timeIm[i] = 0.0f;
        }
    };

    if (code >= 1 && code <= 3) {
        const uint32_t d = static_cast<uint32_t>(code) + 11;
        if (code == 2) clear(0, n);
        if (code == 3) clear(1, n);
        for (uint32_t m = n / 2; m >= 2; --m) {
            // With code 2, d is 13: bin 130 is filled from bin 100, and bin n - 130 from n - 100.
            const uint32_t s = 10 * m / d;
            copy(m, s);
            copy(n - m, n - s);
        }
        if (code == 3) copy(1, 0);
        else clear(1, 2);
        clear(n - 1, n);
    } else if (code == 4) {
        clear(1, n);
        for (uint32_t m = 0; m <= 10 * n / 30; ++m) {
            // With n = 1024, m ends at 341 and t at 511, so the upper copies stop at 512 and the
            // halves do not overlap.
            const uint32_t t = 15 * m / 10;
            copy(t, m);
            copy(n - 1 - t, n - 1 - m);
        }
    }
    // Code 2 cleared bin 0 above; this puts it back.
    copy(0, 0);
}

void FFTSHIFTER::Process() {
    TransformForward();
    for (uint32_t i = 0; i < blockSize; ++i) {
        timeRe[i] = freqRe[i];
        timeIm[i] = freqIm[i];
    }
    MoveBins();
    TransformInverse();
    readIndex = 0;
    writeIndex = 0;
}

}  // namespace conversion
