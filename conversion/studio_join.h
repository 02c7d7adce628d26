// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joins the Studio engine's segments. Each joined segment's first output (its
// lead, stretched from just before its start) is crossfaded with the last
// output of the segment before, so that the sound that rings across a cut
// passes from one stretch to the next without a step. The two stretches'
// phases differ: the later one is first moved, by at most its slack, to where
// its waveform best matches the earlier one's, so that the crossfade neither
// thins nor beats (a held chord's partial fell by 15 dB at a join without).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace conversion {

class SegmentJoin {
public:
    // The crossfade at an attack and at a seam, and the most slack of any.
    SegmentJoin(uint32_t lead, uint32_t seamLead, uint32_t longestSlack);

    // The next segment begins, `total` samples: its first ones the lead with
    // its slack on either side (none for the first segment), its last ones
    // the slack again.
    void Begin(bool joined, bool seam, uint32_t slack, int64_t total);
    // Takes the segment's samples in order and appends to `out` those no
    // later segment will change.
    void Push(const float* in, uint32_t count, std::vector<float>& out);
    // Appends the samples still held, after the last segment.
    void Finish(std::vector<float>& out);

private:
    void Meet(std::vector<float>& out);
    void Keep(const float* in, size_t count, std::vector<float>& out);

    const uint32_t attackLead, seamLead;
    std::vector<float> held;     // the output not yet given, at most the longest lead
    std::vector<float> incoming;  // a segment's lead, with its slack, as it comes
    std::vector<float> attackFade, seamFade;  // the later stretch's weight, rising
    std::vector<double> scores;               // of each move, at a join
    uint32_t leadLeft = 0;  // samples of the lead still to come
    uint32_t length = 0;    // the crossfade of this join
    uint32_t slack = 0;     // and its slack
    const std::vector<float>* fade = nullptr;
    int64_t left = 0;       // samples of the segment still to come
    int64_t dropFrom = 0;   // those past here are slack no longer wanted
};

}  // namespace conversion
