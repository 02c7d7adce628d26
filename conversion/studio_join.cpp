// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_join.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace conversion {

namespace {

// Correlations this close to the best meet in step as well, to the ear.
constexpr double kNearlyAsWell = 0.05;

std::vector<float> RisingFade(uint32_t length) {
    std::vector<float> fade(length);
    for (uint32_t k = 0; k < length; ++k)
        fade[k] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (k + 0.5) / length));
    return fade;
}

}  // namespace

SegmentJoin::SegmentJoin(uint32_t lead, uint32_t seamLeadLength, uint32_t longestSlack)
    : attackLead(lead), seamLead(seamLeadLength), attackFade(RisingFade(lead)), seamFade(RisingFade(seamLeadLength)) {
    held.reserve(std::max(lead, seamLeadLength) + 4096);
    incoming.reserve(std::max(lead, seamLeadLength) + 2 * size_t{longestSlack});
}

void SegmentJoin::Begin(bool joined, bool seam, uint32_t segmentSlack, int64_t total) {
    length = seam ? seamLead : attackLead;
    slack = segmentSlack;
    fade = seam ? &seamFade : &attackFade;
    // The segments before a joined one give more than its lead: the cuts lie
    // further apart than that.
    leadLeft = joined && held.size() >= length ? length + 2 * slack : 0;
    left = total;
    dropFrom = 0;
    incoming.clear();
}

void SegmentJoin::Push(const float* in, uint32_t count, std::vector<float>& out) {
    size_t from = 0;
    if (leadLeft > 0) {
        const size_t n = std::min<size_t>(leadLeft, count);
        incoming.insert(incoming.end(), in, in + n);
        leadLeft -= static_cast<uint32_t>(n);
        left -= static_cast<int64_t>(n);
        from = n;
        if (leadLeft == 0) Meet(out);
    }
    if (from == count) return;
    const size_t rest = count - from;
    // A joined segment gives its slack after its end too: what the move left over.
    size_t kept = rest;
    if (left - static_cast<int64_t>(rest) < dropFrom)
        kept = left > dropFrom ? static_cast<size_t>(left - dropFrom) : 0;
    left -= static_cast<int64_t>(rest);
    Keep(in + from, kept, out);
}

void SegmentJoin::Meet(std::vector<float>& out) {
    const float* earlier = held.data() + held.size() - length;
    // The normalised correlation over the crossfade of every move.
    double earlierPower = 0;
    for (uint32_t k = 0; k < length; ++k) earlierPower += static_cast<double>(earlier[k]) * earlier[k];
    scores.assign(2 * size_t{slack} + 1, 0.0);
    double best = -1.0;
    for (uint32_t move = 0; move <= 2 * slack; ++move) {
        double product = 0, power = 0;
        const float* later = incoming.data() + move;
        for (uint32_t k = 0; k < length; ++k) {
            product += static_cast<double>(earlier[k]) * later[k];
            power += static_cast<double>(later[k]) * later[k];
        }
        scores[move] = earlierPower > 0 && power > 0 ? product / std::sqrt(earlierPower * power) : 0.0;
        best = std::max(best, scores[move]);
    }
    // The smallest move that matches nearly as well as the best: every
    // sample of it moves the part's attacks too.
    size_t shift = slack;
    for (uint32_t away = 0; away <= slack; ++away) {
        if (scores[slack - away] >= best - kNearlyAsWell) {
            shift = slack - away;
            break;
        }
        if (scores[slack + away] >= best - kNearlyAsWell) {
            shift = slack + away;
            break;
        }
    }
    dropFrom = static_cast<int64_t>(2 * slack - shift);
    float* mixed = held.data() + held.size() - length;
    const float* later = incoming.data() + shift;
    for (uint32_t k = 0; k < length; ++k) mixed[k] += (*fade)[k] * (later[k] - mixed[k]);
    const size_t used = shift + length;
    Keep(incoming.data() + used, incoming.size() - used, out);
    incoming.clear();
}

void SegmentJoin::Keep(const float* in, size_t count, std::vector<float>& out) {
    held.insert(held.end(), in, in + count);
    const size_t keep = std::max(attackLead, seamLead);
    if (held.size() <= keep) return;
    const size_t give = held.size() - keep;
    out.insert(out.end(), held.begin(), held.begin() + static_cast<ptrdiff_t>(give));
    held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(give));
}

void SegmentJoin::Finish(std::vector<float>& out) {
    out.insert(out.end(), held.begin(), held.end());
    held.clear();
}

}  // namespace conversion
