// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joins the Studio engine's segments. Each joined segment's first output (its
// lead, stretched from just before its start) is crossfaded with the last
// output of the segment before, so that the sound that rings across a cut
// passes from one stretch to the next without a step. At a seam, where a long
// stretch without an attack was shared out, the two stretches' phases differ:
// the later one is first moved, by at most its slack, to where its waveform
// best matches the earlier one's, so the crossfade neither thins nor beats.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace conversion {

class SegmentJoin {
public:
    // `lead`: the crossfade at an attack; at a seam, `seamLead` and `slack`.
    SegmentJoin(uint32_t lead, uint32_t seamLead, uint32_t slack);

    // The next segment begins, `total` samples: its first ones the lead
    // (none for the first segment), at a seam with the slack on either side.
    void Begin(bool joined, bool seam, int64_t total);
    // Takes the segment's samples in order and appends to `out` those no
    // later segment will change.
    void Push(const float* in, uint32_t count, std::vector<float>& out);
    // Appends the samples still held, after the last segment.
    void Finish(std::vector<float>& out);

private:
    void Meet(std::vector<float>& out);
    void Keep(const float* in, size_t count, std::vector<float>& out);

    const uint32_t attackLead, seamLead, slack;
    std::vector<float> held;     // the output not yet given, at most the longest lead
    std::vector<float> incoming;  // a segment's lead, with its slack, as it comes
    std::vector<float> attackFade, seamFade;  // the later stretch's weight, rising
    uint32_t leadLeft = 0;  // samples of the lead still to come
    bool seam = false;
    int64_t left = 0;       // samples of the segment still to come
    int64_t dropFrom = 0;   // those past here are slack no longer wanted
};

}  // namespace conversion
