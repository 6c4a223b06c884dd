#include "analysis/BpmAnalyzer.h"

#include <gtest/gtest.h>

namespace
{
using hlc::BpmAnalyzer;
using hlc::BpmState;
using Estimates = std::vector<BpmAnalyzer::WindowEstimate>;

struct ConsensusCase
{
    const char* name;
    Estimates estimates;
    double bpm;
    double confidence;
    double deviation;
    bool variableTempo;
};

class BpmConsensus : public ::testing::TestWithParam<ConsensusCase>
{
};

TEST_P (BpmConsensus, CombinesWindowEstimates)
{
    const auto& c = GetParam();
    const auto result = BpmAnalyzer::combineEstimates (c.estimates);

    EXPECT_EQ (result.state, BpmState::Ready);
    EXPECT_NEAR (result.bpm, c.bpm, 1e-9);
    EXPECT_NEAR (result.confidence, c.confidence, 1e-9);
    EXPECT_NEAR (result.deviation, c.deviation, 1e-9);
    EXPECT_EQ (result.variableTempo, c.variableTempo);
    EXPECT_EQ (result.windowCount, (int) c.estimates.size());
    EXPECT_TRUE (result.message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    Examples, BpmConsensus,
    ::testing::Values (
        // Only 100 and 200 are candidates; 100 wins through the tempo prior.
        ConsensusCase { "single", { { 100.0, 0.5 } }, 100.0, 0.66, 0.0, false },
        // The 60 is doubled onto the 120 reference: corrected, so the confidence is capped.
        ConsensusCase { "octaveBelow", { { 120.0, 0.8 }, { 60.0, 0.6 } }, 120.0, 0.70048, 0.0, false },
        // The 130 is too far from the reference to weigh anything and does not agree.
        ConsensusCase { "disagreeing", { { 100.0, 0.9 }, { 130.0, 0.3 } }, 100.0, 0.568, 0.0, true },
        // A fast estimate whose half lies in the common range is halved.
        ConsensusCase { "fastHalved", { { 190.0, 0.6 } }, 95.0, 0.64064, 0.0, false },
        // 160 lies as far from the 120 reference as its half 80: the estimate keeps its own tempo, so it is
        // not counted as octave-corrected and the confidence is not capped.
        ConsensusCase { "tieKeepsItself", { { 120.0, 0.9 }, { 160.0, 0.5 } }, 120.0, 0.636, 0.0, true },
        // Two close estimates both agree (tolerance 1.44 BPM); the one 1 BPM off the 120 reference weighs
        // exp(-0.5 (1/1.75)^2) as much, which pulls the mean and the spread below the plain values 120.5, 0.5.
        ConsensusCase { "closePair", { { 120.0, 0.5 }, { 121.0, 0.5 } }, 120.4592740976171, 0.66, 0.4983386407605756, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (BpmConsensusFailures, NoEstimates)
{
    const auto result = BpmAnalyzer::combineEstimates ({});

    EXPECT_EQ (result.state, BpmState::Failed);
    EXPECT_EQ (result.windowCount, 0);
    EXPECT_EQ (result.bpm, 0.0);
    EXPECT_EQ (result.message, "No usable rhythmic section was found in the source track.");
}

TEST (BpmConsensusFailures, VanishingWeight)
{
    // A tempo without any variant in 55..220 yields no candidate and no weight.
    const auto none = BpmAnalyzer::combineEstimates ({ { 1000.0, 0.5 } });
    EXPECT_EQ (none.state, BpmState::Failed);
    EXPECT_EQ (none.windowCount, 1);
    EXPECT_EQ (none.bpm, 0.0);
    EXPECT_EQ (none.confidence, 0.0);
    EXPECT_FALSE (none.variableTempo);
    EXPECT_EQ (none.message, "Tempo candidates did not reach a stable consensus.");
}

TEST (BpmConsensusFailures, UsableEstimateFilter)
{
    struct Case { double bpm, confidence; bool usable; };

    for (const auto& c : { Case { 55.0, 0.5, true }, Case { 220.0, 0.5, true }, Case { 54.999, 0.5, false },
                           Case { 220.001, 0.5, false }, Case { 120.0, 0.05, false }, Case { 120.0, 0.0501, true },
                           Case { 0.0, 0.0, false } })
        EXPECT_EQ (BpmAnalyzer::isUsableEstimate ({ c.bpm, c.confidence }), c.usable) << c.bpm << " " << c.confidence;
}
} // namespace
