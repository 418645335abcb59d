// The band analysis: the nine levels of known blocks at both sample rates, the block each function analyses,
// the log-magnitudes it leaves, and the buffer indices and orders it cannot serve.
#include "dsp/Bands.h"

#include "dsp/Generators.h"
#include "dsp_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using BandLevels = DspBlocks;
using Levels = std::array<ULONG, cBands>;

enum class Block { Silence, FullScaleConstant, Tone1000, Noise };

// Puts the block where the given function takes it from: the capture buffer, or the generator's buffer.
void Prepare(Block block, USHORT usBuffer)
{
    SHORT* psCapture = pSampleStore->asCapture[usBuffer];
    switch (block) {
    case Block::Silence: std::fill(psCapture, psCapture + cSamplesPerBuffer, SHORT{0}); break;
    case Block::FullScaleConstant: std::fill(psCapture, psCapture + cSamplesPerBuffer, SHORT{32767}); break;
    case Block::Tone1000: GenerateSine(1000); break;
    case Block::Noise: GenerateNoise(); break;
    }
}

TEST_F(BandLevels, LevelsOfKnownBlocks)
{
    struct LevelCase {
        const char* pszName;
        USHORT usRate;
        USHORT usFunction;
        USHORT usBuffer;
        Block block;
        Levels aulExpected;
    };
    const LevelCase aCases[] = {
        {"silence", 44100, usFunctionScope, 0, Block::Silence, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Bins 0 and 1 (log-magnitudes 6.3 and 5.5) both fall in band 0: (6 + 5) x 20 / 2.
        {"full-scale constant", 44100, usFunctionScope, 2, Block::FullScaleConstant, {110, 0, 0, 0, 0, 0, 0, 0, 0}},
        // At 5 Hz per index the walk reaches index N, the mirror of bin 1: 5 x 20 / 1 in band 8.
        {"full-scale constant at 22050 Hz",
         22050,
         usFunctionScope,
         1,
         Block::FullScaleConstant,
         {110, 0, 0, 0, 0, 0, 0, 0, 100}},
        // With a bin width below 1 Hz every index lies in band 0, and the walk still stops at N:
        // (6 + 5 + 5) x 20 / 3, truncated.
        {"full-scale constant, rate below N",
         0,
         usFunctionScope,
         0,
         Block::FullScaleConstant,
         {106, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Indices 92 ... 96 pass the floor with integer parts 1, 4, 5, 4, 0: 14 x 20 / 5.
        {"1000 Hz tone", 44100, usFunctionSine, 1, Block::Tone1000, {0, 0, 0, 0, 56, 0, 0, 0, 0}},
        {"1000 Hz tone at 22050 Hz", 22050, usFunctionSine, 0, Block::Tone1000, {0, 0, 0, 0, 21, 0, 0, 0, 21}},
        {"noise", 44100, usFunctionNoise, 2, Block::Noise, {17, 24, 21, 16, 21, 20, 22, 20, 20}},
        {"noise at 22050 Hz", 22050, usFunctionNoise, 1, Block::Noise, {21, 21, 16, 21, 20, 22, 20, 20, 20}},
    };
    for (const LevelCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        pAppState->usSamplesPerSec = c.usRate ? c.usRate : 44100;  // the tone needs a rate to be generated
        pAppState->usFunction = c.usFunction;
        pAppState->usCurBuffer = c.usBuffer;
        Prepare(c.block, c.usBuffer);
        pAppState->usSamplesPerSec = c.usRate;
        std::fill(std::begin(pAppState->aulBandLevel), std::end(pAppState->aulBandLevel), 999u);
        // adIm[0] lies right behind adRe[N]: a walk that ran past index N would count it.
        pAppState->adIm[0] = 50.0;

        ComputeBandLevels();

        Levels aulLevels;
        std::copy(std::begin(pAppState->aulBandLevel), std::end(pAppState->aulBandLevel), aulLevels.begin());
        EXPECT_EQ(aulLevels, c.aulExpected);
    }
}

// The band table: the first and last index j of each band, at 44100 Hz (10 Hz per index) and at 22050 Hz (5 Hz).
struct IndexRange {
    ULONG ulFirst;
    ULONG ulLast;
};
constexpr IndexRange aBands44100[cBands] = {{1, 9},     {10, 19},   {20, 38},    {39, 76},    {77, 153},
                                            {154, 307}, {308, 614}, {615, 1228}, {1229, 2457}};
constexpr IndexRange aBands22050[cBands] = {{1, 19},    {20, 38},    {39, 76},     {77, 153},   {154, 307},
                                            {308, 614}, {615, 1228}, {1229, 2457}, {2458, 4096}};

// A full-scale cosine of exactly m cycles per block. The Hamming window spreads it over DFT bins m - 1, m, m + 1
// (magnitudes 32767 / 2 x 0.23, 0.54, 0.23, over 32: logs 4.8, 5.6, 4.8) and their mirrors N - m - 1 ... N - m + 1;
// every other bin stays far below the floor. Index j holds bin j - 1, so the tone lights indices m ... m + 2 with
// integer parts 4, 5, 4, and N - m ... N - m + 2 likewise.
void PrepareCosine(ULONG m)
{
    const ULONG N = FftPoints();
    for (ULONG n = 0; n < N; ++n) {
        pSampleStore->asCapture[0][n] = static_cast<SHORT>(std::lround(32767 * std::cos(6.283185307179586 * m * n / N)));
    }
}

// The levels the band table gives for the indices the cosine lights: 20 x (sum of integer parts) / count.
Levels LevelsOfCosine(ULONG m, const IndexRange* aBands)
{
    const ULONG N = FftPoints();
    const std::pair<ULONG, ULONG> aLit[] = {{m, 4},     {m + 1, 5},     {m + 2, 4},
                                            {N - m, 4}, {N - m + 1, 5}, {N - m + 2, 4}};
    Levels aulLevels{};
    for (int b = 0; b < cBands; ++b) {
        ULONG ulSum = 0;
        ULONG cCounted = 0;
        for (auto [j, ulPart] : aLit) {
            if (j >= aBands[b].ulFirst && j <= aBands[b].ulLast) {
                ulSum += ulPart;
                ++cCounted;
            }
        }
        aulLevels[b] = cCounted > 0 ? 20 * ulSum / cCounted : 0;
    }
    return aulLevels;
}

// A tone just inside each band's lower edge (its lowest index is the band's first) and just inside its upper edge
// (its highest index is the band's last) counts in that band, not in the neighbour one index away, at both rates.
// The lower edge of band 0 is index 1, the DC bin, which the full-scale constant above puts there.
TEST_F(BandLevels, ToneJustInsideEachBandEdgeCountsInThatBand)
{
    struct RateCase {
        USHORT usRate;
        const IndexRange* aBands;
    };
    const RateCase aRates[] = {{44100, aBands44100}, {22050, aBands22050}};
    pAppState->usFunction = usFunctionScope;
    pAppState->usCurBuffer = 0;
    for (const RateCase& r : aRates) {
        for (int b = 0; b < cBands; ++b) {
            const ULONG ulLowest = std::max<ULONG>(r.aBands[b].ulFirst, 2);
            // The cosine of m cycles lights indices m ... m + 2 (and their mirrors).
            const ULONG aulCycles[] = {ulLowest, r.aBands[b].ulLast - 2};
            for (ULONG m : aulCycles) {
                SCOPED_TRACE(testing::Message() << r.usRate << " Hz, band " << b << ", indices " << m << " ... "
                                                << m + 2);
                PrepareCosine(m);
                pAppState->usSamplesPerSec = r.usRate;
                std::fill(std::begin(pAppState->aulBandLevel), std::end(pAppState->aulBandLevel), 999u);

                ComputeBandLevels();

                Levels aulLevels;
                std::copy(std::begin(pAppState->aulBandLevel), std::end(pAppState->aulBandLevel), aulLevels.begin());
                const Levels aulExpected = LevelsOfCosine(m, r.aBands);
                ASSERT_GT(aulExpected[b], 0u);
                EXPECT_EQ(aulLevels, aulExpected);
            }
        }
    }
}

TEST_F(BandLevels, EachFunctionAnalysesItsOwnBlock)
{
    struct BlockCase {
        const char* pszName;
        USHORT usFunction;
        const SHORT* psSource;  // what the first N samples of capture buffer 1 must hold afterwards
    };
    GenerateNoise();
    pAppState->usCurBuffer = 1;
    GenerateSine(1000);
    for (auto& as : pSampleStore->asCapture) {
        std::fill(std::begin(as), std::end(as), SHORT{-5});
    }
    const auto pPrepared = CopyOfStore();
    const BlockCase aCases[] = {
        {"oscilloscope keeps the recording", usFunctionScope, pPrepared->asCapture[1]},
        {"sine generator copies its buffer", usFunctionSine, pPrepared->asSine[1]},
        {"white noise copies the noise", usFunctionNoise, pPrepared->asNoise},
    };
    const ULONG N = FftPoints();
    for (const BlockCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::memcpy(pSampleStore, pPrepared.get(), sizeof(SampleStore));
        pAppState->usFunction = c.usFunction;

        ComputeBandLevels();

        EXPECT_TRUE(std::equal(c.psSource, c.psSource + N, pSampleStore->asCapture[1]));
        // Everything else in the store is as it was, the end of the capture buffer included.
        std::memcpy(pSampleStore->asCapture[1], pPrepared->asCapture[1], N * sizeof(SHORT));
        EXPECT_EQ(std::memcmp(pSampleStore, pPrepared.get(), sizeof(SampleStore)), 0);
    }
}

TEST_F(BandLevels, LeavesNonNegativeLogMagnitudes)
{
    Prepare(Block::FullScaleConstant, 0);
    ComputeBandLevels();
    EXPECT_NEAR(pAppState->adRe[1], std::log(32767 * 0.54 / 32), 1e-9);
    EXPECT_NEAR(pAppState->adRe[2], std::log(32767 * 0.23 / 32), 1e-9);
    EXPECT_NEAR(pAppState->adRe[4096], pAppState->adRe[2], 1e-12);
    for (ULONG i = 3; i < 4096; ++i) {
        ASSERT_EQ(pAppState->adRe[i], 0.0) << i;
    }
}

TEST_F(BandLevels, NothingChangesWithoutABlockToAnalyse)
{
    struct NoBlockCase {
        const char* pszName;
        USHORT usBuffer;
        USHORT usOrder;
    };
    const NoBlockCase aCases[] = {
        {"buffer index past the capture buffers", 3, 12},
        {"order beyond the arrays", 0, 13},
    };
    GenerateNoise();
    for (const NoBlockCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        pAppState->usFunction = usFunctionNoise;
        pAppState->usCurBuffer = c.usBuffer;
        pAppState->usFftOrder = c.usOrder;
        std::fill(std::begin(pAppState->aulBandLevel), std::end(pAppState->aulBandLevel), 7u);
        const auto pState = CopyOfState();
        const auto pStore = CopyOfStore();
        ComputeBandLevels();
        EXPECT_EQ(std::memcmp(pAppState, pState.get(), sizeof(AppState)), 0);
        EXPECT_EQ(std::memcmp(pSampleStore, pStore.get(), sizeof(SampleStore)), 0);
    }
}

}  // namespace
