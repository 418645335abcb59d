// The band analysis: the nine levels of known blocks at both sample rates, the block each function analyses,
// the log-magnitudes it leaves, and the buffer indices and orders it cannot serve.
#include "dsp/Bands.h"

#include "dsp/Generators.h"
#include "dsp_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>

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
