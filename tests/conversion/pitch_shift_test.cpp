// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "conversion/avx2_kernels.h"
#include "conversion/classic_engine.h"
#include "conversion/phase_walk.h"
#include "tests/conversion/conversion_fixture.h"

namespace {

// The process-wide stage, as at program start.
conversion::PITCHSHIFT& FreshStage(float semitones) {
    ConversionJob::ClearPitchHistory();
    ConversionJob::Classic().pitchShift.SetShift(semitones);
    return ConversionJob::Classic().pitchShift;
}

std::vector<float> Feed(conversion::PITCHSHIFT& stage, const std::vector<float>& in, std::vector<int>* perInput = nullptr) {
    std::vector<float> out;
    for (float x : in) {
        stage.SetInput(x);
        int count = 0;
        for (;;) {
            bool produced = false;
            const float y = stage.NextOutput(produced);
            if (!produced) break;
            out.push_back(y);
            ++count;
        }
        if (perInput) perInput->push_back(count);
    }
    return out;
}

TEST(PitchStage, DesignConstants) {
    EXPECT_EQ(ConversionJob::Classic().pitchShift.phaseCount, 500);
    EXPECT_EQ(ConversionJob::Classic().pitchShift.tapsPerPhase, 24);
}

TEST(PitchStage, StepAndOutputsPerInput) {
    struct Case { float semitones; float step; size_t outputsFor1000; };
    const Case cases[] = {
        {0.0f, 500.0f, 1000},
        {-12.0f, 250.0f, 2000},
        {-3.2f, 415.619f, 1204},
        {-19.0f, 166.855f, 2997},
    };
    for (const Case& c : cases) {
        conversion::PITCHSHIFT& stage = FreshStage(c.semitones);
        EXPECT_NEAR(stage.step, c.step, 0.001) << c.semitones;
        EXPECT_EQ(stage.position, 0.0f);
        std::vector<int> perInput;
        const auto out = Feed(stage, std::vector<float>(1000, 1.0f), &perInput);
        EXPECT_EQ(out.size(), c.outputsFor1000) << c.semitones;
        for (int n : perInput) {
            if (c.semitones == 0.0f) {
                ASSERT_EQ(n, 1);
            } else if (c.semitones == -12.0f) {
                ASSERT_EQ(n, 2);
            } else if (c.semitones == -19.0f) {
                ASSERT_TRUE(n == 2 || n == 3);
            }
        }
    }
}

TEST(PitchStage, NoShiftDelaysByTwelveSamples) {
    conversion::PITCHSHIFT& stage = FreshStage(0.0f);
    std::vector<float> in(200);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(1000.0 * std::sin(0.05 * i) + i);
    const auto out = Feed(stage, in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(out[i], 0.0f, 0.01) << i;
    for (size_t i = 12; i < out.size(); ++i) ASSERT_NEAR(out[i], in[i - 12], 0.01) << i;
}

TEST(PitchStage, PrototypeIsSymmetricWithUnityGainPhases) {
    const int L = ConversionJob::Classic().pitchShift.phaseCount, T = ConversionJob::Classic().pitchShift.tapsPerPhase, M = T * L / 2;
    auto at = [&](int p) { return ConversionJob::Classic().pitchShift.coefficients[p % L][p / L]; };
    EXPECT_EQ(at(0), 0.0f);
    EXPECT_EQ(at(M), 1.0f);
    for (int e = 1; e < M; ++e) ASSERT_EQ(at(M - e), at(M + e)) << e;
    for (int phase = 0; phase < L; ++phase) {
        float sum = 0.0f;
        for (int m = 0; m < T; ++m) sum += ConversionJob::Classic().pitchShift.coefficients[phase][m];
        ASSERT_GE(sum, 0.9995f) << phase;
        ASSERT_LE(sum, 1.0f + 1e-6f) << phase;
    }
    // Phase 0 is the identity: tap 12 is the centre, the others are sinc zeros.
    for (int m = 0; m < T; ++m) EXPECT_NEAR(ConversionJob::Classic().pitchShift.coefficients[0][m], m == 12 ? 1.0f : 0.0f, 1e-6) << m;
}

TEST(PitchStage, HistoryCarriesIntoTheNextRun) {
    conversion::PITCHSHIFT& stage = FreshStage(0.0f);
    std::vector<float> first(100);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<float>(i + 1);
    Feed(stage, first);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(stage.history[i], static_cast<float>(78 + i)) << i;

    // A new run resets only the phase: its first outputs are the previous run's tail.
    stage.SetShift(0.0f);
    const auto out = Feed(stage, std::vector<float>(12, 0.0f));
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], 89.0f + i, 0.01) << i;
}

// Feeding a block at a time gives the very bits of SetInput and NextOutput,
// across chunk boundaries, for repeating and wandering phases, tiny steps and
// both builds of the sums.
TEST(PitchStage, BlockFeedMatchesOneSampleAtATime) {
    auto batched = std::make_unique<conversion::PITCHSHIFT>();
    auto single = std::make_unique<conversion::PITCHSHIFT>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    const bool saved = conversion::useAvx2;
    for (bool avx2 : {false, saved}) {
        conversion::useAvx2 = avx2;
        for (float semitones : {0.0f, -3.35f, -7.0f, -12.0f, -16.0f, -19.0f, -60.0f, -100.0f}) {
            for (int i = 0; i < conversion::PITCHSHIFT::kHistorySize; ++i) batched->history[i] = single->history[i] = dist(rng);
            batched->SetShift(semitones);
            single->SetShift(semitones);
            for (uint32_t count : {1u, 7u, 512u, 2048u, 3001u, 33u}) {
                std::vector<float> in(count);
                for (float& v : in) v = dist(rng);
                std::vector<float> fromBlocks;
                batched->Feed(in.data(), count, [&](const float* out, uint32_t n) {
                    fromBlocks.insert(fromBlocks.end(), out, out + n);
                });
                const auto fromSingles = Feed(*single, in);
                ASSERT_EQ(fromBlocks.size(), fromSingles.size()) << semitones << " " << count;
                ASSERT_EQ(std::memcmp(fromBlocks.data(), fromSingles.data(), fromBlocks.size() * sizeof(float)), 0)
                    << semitones << " " << count << " avx2 " << avx2;
                ASSERT_EQ(batched->position, single->position);
                ASSERT_EQ(batched->input, single->input);
                ASSERT_EQ(std::memcmp(batched->history, single->history, sizeof single->history), 0);
            }
        }
    }
    conversion::useAvx2 = saved;
}

// The phase walked without the outputs, for every shift the stretch table
// uses: the phase that feeding one input at a time leaves, over a few
// hundred thousand inputs (past the first round-off of every step), also
// from a phase part-way through, and from one no walk from 0 reaches.
TEST(PitchStage, PhaseAfterFollowsTheStage) {
    for (float semitones : {-3.2f, -3.4f, -3.35f, -4.5f, -4.6f, -5.8f, -5.9f, -6.0f, -6.9f, -6.95f, -7.0f, -12.0f,
                            -16.0f, -19.0f, 0.0f}) {
        for (float start : {0.0f, 1.0f / 3.0f}) {
            conversion::PITCHSHIFT& stage = FreshStage(semitones);
            stage.position = start;
            float walked = stage.position;
            for (uint32_t count : {1u, 333u, 200000u, 37u}) {
                for (uint32_t i = 0; i < count; ++i) {
                    stage.SetInput(0.0f);
                    bool produced = true;
                    while (produced) stage.NextOutput(produced);
                }
                walked = stage.PhaseAfter(walked, count);
                ASSERT_EQ(walked, stage.position) << semitones << " from " << start << " after " << count;
            }
        }
    }
}

// The phase at any count of inputs, from the marks of the walk's first time
// round, is the phase of the whole walk: for every shift the stretch table
// uses, over two of its rounds (the longest is under seven million inputs),
// at counts that fall anywhere between two marks.
TEST(PitchStage, APhaseWalkThatRepeatsGivesThePhaseOfTheWholeWalk) {
    constexpr uint64_t kInputs = 14500000;
    for (float semitones : {-3.2f, -3.4f, -3.35f, -4.5f, -4.6f, -5.8f, -5.9f, -6.0f, -6.9f, -6.95f, -7.0f, -12.0f,
                            -16.0f, -19.0f}) {
        for (float start : {0.0f, 1.0f / 3.0f}) {
            conversion::PITCHSHIFT& stage = FreshStage(semitones);
            auto walk = std::make_unique<conversion::PhaseWalk>();
            walk->Begin(stage, start);
            float whole = start;
            uint64_t walked = 0;
            for (uint64_t count = 0; count <= kInputs; count += 65537 + count % 1021) {
                whole = stage.PhaseAfter(whole, static_cast<uint32_t>(count - walked));
                walked = count;
                ASSERT_EQ(walk->After(count), whole) << semitones << " from " << start << " after " << count;
            }
            if (start == 0.0f) {
                EXPECT_GT(walk->Period(), 0u) << semitones;
            }
        }
    }
}

}  // namespace
