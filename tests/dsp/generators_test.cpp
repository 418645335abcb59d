// The sine and noise generators: sample values at known points, the buffer they write and the ones they leave.
#include "dsp/Generators.h"

#include "dsp_fixture.h"

#include <algorithm>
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
        // 2 x f exceeds 16 bits here; the step must not wrap.
        {"40000 Hz aliases", 16, 44100, 40000, 0, {0, -18070, -30148, -32227, -23619, -7177}},
        {"65535 Hz aliases", 16, 44100, 65535, 0, {0, 2867, -5712, 8514, -11250, 13900}},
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
        const auto pBefore = CopyOfStore();
        GenerateSine(1000);
        EXPECT_EQ(std::memcmp(pSampleStore, pBefore.get(), sizeof(SampleStore)), 0);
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
