// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/live_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace platform::disc {

namespace {
using RubberBand::RubberBandStretcher;

// The most source frames handed over in one process call.
constexpr size_t kBlock = 1024;

constexpr RubberBandStretcher::Options kOptions =
    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
    RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionPitchHighConsistency |
    RubberBandStretcher::OptionChannelsTogether;

// A ratio of frequencies with 1200 cents to the octave: 1200 gives 2.0, -1200 gives 0.5, and 100,
// one semitone, gives about 1.0595.
double PitchScale(int cents) { return std::pow(2.0, cents / 1200.0); }

int16_t ToSample(float v) {
    // Undoes the division by 32768 in Render. A full-scale 1.0 becomes 32768, one more than an
    // int16_t holds, so the clamp must come before the cast.
    const float scaled = std::nearbyint(v * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}
}  // namespace

LiveStretch::LiveStretch() {
    for (auto& v : in_) v.resize(kBlock);
    feedBuf_.resize(2 * kBlock);
}

LiveStretch::~LiveStretch() = default;

void LiveStretch::Set(int speedPercent, int cents) {
    speed_ = std::clamp(speedPercent, kLiveSpeedMin, kLiveSpeedMax);
    cents_ = std::clamp(cents, -kLivePitchLimit, kLivePitchLimit);
}

// Resets the counters only. The stretcher keeps its old audio until the next Render finds primed_
// false and calls Prime, which also sets trim_ anew. Speed and pitch stay.
void LiveStretch::Flush() {
    primed_ = false;
    ended_ = false;
    fed_ = 0;
    out_ = 0.0;
}

// A fresh stream begins with the stretcher's own start pad, whose output is
// then dropped, so the first frame out is the first frame given.
void LiveStretch::Prime() {
    if (!rb_) {
        rb_ = std::make_unique<RubberBandStretcher>(44100, 2, kOptions, 100.0 / speed_, PitchScale(cents_));
        rb_->setMaxProcessSize(kBlock);
    } else {
        rb_->reset();
    }
    // Set on both paths, since Set may have changed the values after the stretcher was built, and
    // before the pad and the delay are asked for, as both depend on them.
    rb_->setTimeRatio(100.0 / speed_);
    rb_->setPitchScale(PitchScale(cents_));
    size_t pad = rb_->getPreferredStartPad();
    std::fill(in_[0].begin(), in_[0].end(), 0.0f);
    std::fill(in_[1].begin(), in_[1].end(), 0.0f);
    while (pad > 0) {
        const size_t n = std::min(pad, kBlock);
        const float* const chans[2] = {in_[0].data(), in_[1].data()};
        rb_->process(chans, n, false);
        pad -= n;
    }
    // Counted in output frames, so Render takes it off what it retrieves, not off what it feeds.
    trim_ = rb_->getStartDelay();
    primed_ = true;
}

size_t LiveStretch::Render(int16_t* out, size_t frames, const Feed& feed) {
    if (!primed_) Prime();
    const double ratio = 100.0 / speed_;
    if (rb_->getTimeRatio() != ratio) rb_->setTimeRatio(ratio);
    const double pitch = PitchScale(cents_);
    if (rb_->getPitchScale() != pitch) rb_->setPitchScale(pitch);

    size_t got = 0;
    while (got < frames) {
        const int available = rb_->available();
        if (available < 0) break;  // the source ended and all of it is out
        if (available > 0) {
            // While the pad is being dropped, no more than trim_ is taken, so that no real frame
            // goes with it; afterwards, no more than the caller still lacks.
            const size_t want = trim_ > 0 ? std::min<size_t>(trim_, available)
                                          : std::min<size_t>(frames - got, available);
            for (auto& v : res_)
                if (v.size() < want) v.resize(want);
            float* const chans[2] = {res_[0].data(), res_[1].data()};
            const size_t n = rb_->retrieve(chans, want);
            if (trim_ > 0) {
                trim_ -= std::min(trim_, n);
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                out[2 * (got + i)] = ToSample(res_[0][i]);
                out[2 * (got + i) + 1] = ToSample(res_[1][i]);
            }
            got += n;
            // At 200 % speed, 441 output frames stand for 882 source frames. The cap keeps the
            // count from passing what was fed.
            out_ = std::min(out_ + n * (speed_ / 100.0), static_cast<double>(fed_));
            continue;
        }
        if (ended_) break;
        const size_t required = rb_->getSamplesRequired();
        // At least one frame, so that the loop moves on even when the stretcher asks for none, and
        // at most the size given to setMaxProcessSize, which is also what the buffers hold.
        const size_t ask = std::clamp<size_t>(required, 1, kBlock);
        const size_t n = std::min(feed(feedBuf_.data(), ask), ask);
        for (size_t i = 0; i < n; ++i) {
            in_[0][i] = feedBuf_[2 * i] / 32768.0f;
            in_[1][i] = feedBuf_[2 * i + 1] / 32768.0f;
        }
        fed_ += n;
        // A short feed marks the end of the source. The final process call may carry no frames; it
        // still tells the stretcher to let out its tail.
        ended_ = n < ask;
        const float* const chans[2] = {in_[0].data(), in_[1].data()};
        rb_->process(chans, n, ended_);
    }
    return got;
}

// Queued output is turned back into source frames at the present speed: with 44100 fed, 40000 out
// and 1000 queued at 150 %, the result is 4100 + 1500 = 5600. The clamp gives 0 right after a
// flush, whatever is queued.
double LiveStretch::Backlog(uint64_t queuedOutput) const {
    const double backlog = static_cast<double>(fed_) - out_ + queuedOutput * (speed_ / 100.0);
    return std::clamp(backlog, 0.0, static_cast<double>(fed_));
}

}  // namespace platform::disc
