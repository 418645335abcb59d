// The sine and noise generators: sample values at known points, the buffer they write and the ones they leave.
#include "dsp/Generators.h"

#include "dsp_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

using Generators = DspBlocks;

struct SineCase {
    const char* pszName;
    USHORT usBits;
    USHORT usRate;
    USHORT usFrequency;
    int iFirst;
    std::vector<SHORT> asExpected;
};

TEST_F(Generators, SineSamplesAtKnownPoints)
{
    const SineCase aCases[] = {
        {"1000 Hz, 16 bits", 16, 44100, 1000, 0, {0, 4652, 9211, 13582, 17679, 21417}},
        {"1000 Hz, 16 bits, buffer end", 16, 44100, 1000, 4409, {-4652}},
        {"1000 Hz, 8 bits", 8, 44100, 1000, 0, {128, 146, 163, 180, 196, 211}},
        {"1000 Hz, 8 bits, buffer end", 8, 44100, 1000, 4405, {45, 60, 76, 93, 110}},
        {"441 Hz crest", 16, 44100, 441, 25, {32767}},
        {"1000 Hz at 22050 Hz", 16, 22050, 1000, 0, {0, 9211, 17679, 24721, 29770, 32418}},
        {"22049 Hz, just below half the rate", 16, 44100, 22049, 0, {0, 4, -9, 14, -18, 23}},
        // At or above half the rate a tone would only sound as a lower one: silence instead.
        {"22050 Hz, half the rate", 16, 44100, 22050, 0, {0, 0, 0, 0, 0, 0}},
        {"30000 Hz", 16, 44100, 30000, 0, {0, 0, 0, 0, 0, 0}},
        {"65535 Hz, 8 bits", 8, 44100, 65535, 4405, {128, 128, 128, 128, 128}},
        {"11025 Hz at 22050 Hz", 16, 22050, 11025, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const SineCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        pAppState->usBitsPerSample = c.usBits;
        pAppState->usSamplesPerSec = c.usRate;
        GenerateSine(c.usFrequency);
        for (size_t i = 0; i < c.asExpected.size(); ++i) {
            EXPECT_EQ(pSampleStore->asSine[0][c.iFirst + i], c.asExpected[i]) << "sample " << c.iFirst + i;
        }
    }
}

TEST_F(Generators, SineStaysWithinTheSampleRangeAtEveryFrequency)
{
    struct RangeCase {
        USHORT usBits;
        SHORT sMin;
        SHORT sMax;
    };
    for (const RangeCase& r : {RangeCase{16, -32767, 32767}, RangeCase{8, 1, 255}}) {
        pAppState->usBitsPerSample = r.usBits;
        for (USHORT usFrequency : {2, 100, 441, 1000, 10000, 20000, 22050, 30000, 65535}) {
            GenerateSine(usFrequency);
            for (int i = 0; i < cSamplesPerBuffer; ++i) {
                const SHORT s = pSampleStore->asSine[0][i];
                ASSERT_TRUE(s >= r.sMin && s <= r.sMax) << r.usBits << " bits, " << usFrequency << " Hz, sample " << i;
            }
        }
    }
}

TEST_F(Generators, ZeroHertzIsTheOffsetThroughout)
{
    for (auto [usBits, sOffset] : {std::pair<USHORT, SHORT>{16, 0}, {8, 128}}) {
        SCOPED_TRACE(usBits);
        pAppState->usBitsPerSample = usBits;
        std::fill(std::begin(pSampleStore->asSine[0]), std::end(pSampleStore->asSine[0]), SHORT{-1});
        GenerateSine(0);
        for (int i = 0; i < cSamplesPerBuffer; ++i) {
            ASSERT_EQ(pSampleStore->asSine[0][i], sOffset) << "sample " << i;
        }
    }
}

TEST_F(Generators, SineWritesOnlyTheCurrentBuffer)
{
    for (USHORT usBuffer : {0, 1, 2}) {
        SCOPED_TRACE(usBuffer);
        for (auto& as : pSampleStore->asSine) {
            std::fill(std::begin(as), std::end(as), SHORT{7});
        }
        const auto pBefore = CopyOfStore();
        pAppState->usCurBuffer = usBuffer;
        GenerateSine(1000);
        EXPECT_EQ(pSampleStore->asSine[usBuffer][1], 4652);
        EXPECT_EQ(pSampleStore->asSine[usBuffer][4409], -4652);
        std::memcpy(pSampleStore->asSine[usBuffer], pBefore->asSine[usBuffer], sizeof(pBefore->asSine[usBuffer]));
        EXPECT_EQ(std::memcmp(pSampleStore, pBefore.get(), sizeof(SampleStore)), 0);
    }
}

TEST_F(Generators, SineLeavesTheStoreWhenThereIsNoToneToWrite)
{
    struct NoToneCase {
        const char* pszName;
        BOOL fDeviceOpen;
        BOOL fCanPlay;
        USHORT usRate;
        USHORT usBuffer;
    };
    const NoToneCase aCases[] = {
        {"device cannot play", TRUE, FALSE, 44100, 0},
        {"device closed", FALSE, TRUE, 44100, 0},
        {"neither", FALSE, FALSE, 44100, 0},
        {"sample rate 0", TRUE, TRUE, 0, 0},
        {"buffer index past the sine buffers", TRUE, TRUE, 44100, 3},
    };
    for (const NoToneCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        for (auto& as : pSampleStore->asSine) {
            std::fill(std::begin(as), std::end(as), SHORT{1234});
        }
        pAppState->fDeviceOpen = c.fDeviceOpen;
        pAppState->fCanPlay = c.fCanPlay;
        pAppState->usSamplesPerSec = c.usRate;
        pAppState->usCurBuffer = c.usBuffer;
        std::fill(std::begin(pAppState->ausSineLoop), std::end(pAppState->ausSineLoop), USHORT{77});
        const auto pBefore = CopyOfStore();
        GenerateSine(1000);
        EXPECT_EQ(std::memcmp(pSampleStore, pBefore.get(), sizeof(SampleStore)), 0);
        for (USHORT cLoop : pAppState->ausSineLoop) {
            EXPECT_EQ(cLoop, 77) << "a loop length without its tone";
        }
    }
}

// The playback loops a sine buffer over the samples that hold a whole number of the tone's periods, as nearly as
// whole samples can: a tone that is not a multiple of 10 Hz then repeats with itself, not with the 100 ms buffer.
TEST_F(Generators, LoopLengthHoldsWholePeriods)
{
    struct LoopCase {
        USHORT usFrequency;
        USHORT usRate;
        USHORT cLoop;
    };
    const LoopCase aCases[] = {
        // Multiples of 10 Hz fill the buffer with whole periods: the whole buffer loops, as it always did.
        {10, 44100, 4410},
        {1000, 44100, 4410},
        {1230, 44100, 4410},
        {20000, 44100, 4410},
        {441, 44100, 4400},  // 44 periods exactly
        {1234, 44100, 2859},  // 80 periods, to within 0.01 samples
        {997, 44100, 1902},  // 43 periods, to within 0.01 samples
        {19999, 44100, 3193},
        {5, 22050, 4410},
        // One period is all that fits: the loop is that one period, not the buffer and a half.
        {15, 44100, 2940},
        {11, 44100, 4009},
        {1001, 22050, 3150},  // 143 periods exactly
        // Not one period fits: the whole buffer, as before.
        {9, 44100, 4410},
        {2, 44100, 4410},
        {0, 44100, 4410},
        {1000, 0, 4410},
    };
    for (const LoopCase& c : aCases) {
        EXPECT_EQ(SineLoopSamples(c.usFrequency, c.usRate), c.cLoop) << c.usFrequency << " Hz at " << c.usRate;
    }

    // Over the audible range no loop misses a whole number of periods by more than the buffer does, nor by more
    // than half a sample; and GenerateSine leaves the length of the buffer it wrote.
    for (ULONG ulFrequency = 10; ulFrequency <= 20000; ulFrequency += 7) {
        const USHORT usFrequency = static_cast<USHORT>(ulFrequency);
        pAppState->usCurBuffer = static_cast<USHORT>(ulFrequency % 2);
        GenerateSine(usFrequency);
        const USHORT cLoop = pAppState->ausSineLoop[pAppState->usCurBuffer];
        ASSERT_EQ(cLoop, SineLoopSamples(usFrequency, 44100));
        ASSERT_GE(cLoop, 1);
        ASSERT_LE(cLoop, cSamplesPerBuffer);
        const auto Miss = [&](int c) {
            const double dPeriods = c * ulFrequency / 44100.0;
            return std::abs(dPeriods - std::round(dPeriods)) * 44100.0 / ulFrequency;  // in samples
        };
        EXPECT_LE(Miss(cLoop), Miss(cSamplesPerBuffer) + 1e-9) << usFrequency;
        EXPECT_LE(Miss(cLoop), 0.5) << usFrequency;
    }
}

TEST_F(Generators, NoiseIsTheFixedFullPeriodSequence)
{
    // The sequence does not depend on the device or the wave format.
    pAppState->fDeviceOpen = FALSE;
    pAppState->usBitsPerSample = 8;
    const auto pBefore = CopyOfStore();
    GenerateNoise();

    const SHORT asFirst[] = {32422, -20249, -7020, -25795, -8398, 29827};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pSampleStore->asNoise[i], asFirst[i]) << "word " << i;
    }
    EXPECT_EQ(pSampleStore->asNoise[cNoiseSamples - 1], 30919);
    const std::set<SHORT> setWords(std::begin(pSampleStore->asNoise), std::end(pSampleStore->asNoise));
    EXPECT_EQ(setWords.size(), static_cast<size_t>(cNoiseSamples)) << "a word repeats within the buffer";
    EXPECT_EQ(std::memcmp(pSampleStore, pBefore.get(), offsetof(SampleStore, asNoise)), 0);
}

}  // namespace
