// The display window's playlist messages as trace points: for capture buffers of several byte counts and for the
// generator trace, the points it stores for a client of 500 x 300 pels, the number the scope renderer is to draw,
// and which renderers it wakes. The expected coordinates are worked out by hand from the geometry (usable width
// 484, or 324 beside the band panel; usable height 284), not by the program's own arithmetic.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "tests/support/SharedBlocks.h"
#include "ui/display/DisplayWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr POINTL kUntouched{-7, -7};

// Samples at the first four points of a trace and everywhere else: full scale up and down, zero, and small
// values of both signs, whose division must truncate toward zero. Each buffer has its own order, so a trace
// taken from the wrong buffer shows.
struct Pattern {
    SHORT asFirst[4];
    SHORT sRest;
};
constexpr Pattern kCapture{{32767, -32768, 0, -1000}, 1000};  // y: 291, 8, 150, 146; the rest 154
constexpr Pattern kSine{{-1000, 0, 32767, -32768}, 1000};  // y: 146, 150, 291, 8; the rest 154
constexpr Pattern kNoise{{0, 32767, -32768, 1000}, -1000};  // y: 150, 291, 8, 154; the rest 146

// Puts the pattern's first values every iStep samples and the rest everywhere else.
void Fill(SHORT* as, int cSamples, int iStep, const Pattern& pattern)
{
    std::fill(as, as + cSamples, pattern.sRest);
    for (int j = 0; j < 4; ++j) {
        as[j * iStep] = pattern.asFirst[j];
    }
}

bool Posted(HEV hev)
{
    ULONG cPosts = 0;
    DosResetEventSem(hev, &cPosts);
    return cPosts > 0;
}

class TracePoints : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
    }
    void SetUp() override
    {
        pAppState->cxClient = 500;
        pAppState->cyClient = 300;
        pAppState->ulScopeDivisor = 65535;
        DosCreateEventSem(nullptr, &pAppState->hevDisplay, 0, FALSE);
        DosCreateEventSem(nullptr, &pAppState->hevFft, 0, FALSE);
        for (auto& as : pSampleStore->asCapture) {
            Fill(as, cSamplesPerBuffer, 40, kCapture);
        }
        Fill(pSampleStore->asSine[0], cSamplesPerBuffer, 1, {{5000, 5000, 5000, 5000}, 5000});
        Fill(pSampleStore->asSine[1], cSamplesPerBuffer, 1, kSine);
        Fill(pSampleStore->asSine[2], cSamplesPerBuffer, 1, {{5000, 5000, 5000, 5000}, 5000});
        Fill(pSampleStore->asNoise, cNoiseSamples, 1, kNoise);
    }
    void TearDown() override
    {
        DosCloseEventSem(pAppState->hevDisplay);
        DosCloseEventSem(pAppState->hevFft);
    }

    vtx::test::SharedBlocks blocks_;

    void MarkUntouched(ULONG cPointsBefore)
    {
        std::fill(std::begin(pSampleStore->aptlTrace), std::end(pSampleStore->aptlTrace), kUntouched);
        pAppState->cTracePoints = cPointsBefore;
        pAppState->usCurBuffer = 9;
    }
    static void Deliver(ULONG ulValue)
    {
        DisplayWindowProc(NULLHANDLE, MM_MCIPLAYLISTMESSAGE, nullptr, MPFROMLONG(ulValue));
    }
};

// What a case expects: the points at indexes 0 to 3 and at the last index computed, with the point after it
// left alone.
struct Expected {
    ULONG cPoints;  // AppState.cTracePoints afterwards
    LONG iLast;  // index of the last point computed; -1 when none is
    LONG axFirst[4];
    LONG ayFirst[4];
    LONG xLast;
    LONG yLast;
};

void ExpectPoints(const Expected& e)
{
    EXPECT_EQ(pAppState->cTracePoints, e.cPoints);
    if (e.iLast < 0) {
        for (const POINTL& ptl : pSampleStore->aptlTrace) {
            ASSERT_TRUE(ptl.x == kUntouched.x && ptl.y == kUntouched.y) << "no point is written";
        }
        return;
    }
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(pSampleStore->aptlTrace[j].x, e.axFirst[j]) << "point " << j;
        EXPECT_EQ(pSampleStore->aptlTrace[j].y, e.ayFirst[j]) << "point " << j;
    }
    EXPECT_EQ(pSampleStore->aptlTrace[e.iLast].x, e.xLast) << "last point " << e.iLast;
    EXPECT_EQ(pSampleStore->aptlTrace[e.iLast].y, e.yLast) << "last point " << e.iLast;
    EXPECT_EQ(pSampleStore->aptlTrace[e.iLast + 1].x, kUntouched.x) << "no point after " << e.iLast;
}

TEST_F(TracePoints, CaptureBuffersOfSeveralByteCounts)
{
    struct Case {
        const char* name;
        USHORT k;
        ULONG cb;
        ULONG fEqualizer;
        Expected e;
    } cases[] = {
        // n = 4410: x = 484 * s / 4410 + 9 for s = 0, 40, 80, 120 ... 4400.
        {"a full buffer", 1, 8820, 0, {110, 110, {9, 13, 17, 22}, {291, 8, 150, 146}, 491, 154}},
        // n = 735 beside the band panel: x = 324 * s / 735 + 9, up to s = 720.
        {"the first buffer after a start, band panel on",
         0,
         1470,
         1,
         {18, 18, {9, 26, 44, 61}, {291, 8, 150, 146}, 326, 154}},
        // n = 4000: the point at s = n itself is computed, x = 484 + 9.
        {"a count that is a multiple of 40 samples",
         2,
         8000,
         0,
         {100, 100, {9, 13, 18, 23}, {291, 8, 150, 146}, 493, 154}},
        // n = 251, just above the threshold: x = 484 * s / 251 + 9, up to s = 240.
        {"251 samples", 0, 502, 0, {6, 6, {9, 86, 163, 240}, {291, 8, 150, 146}, 471, 154}},
        // n = 250 and below: no trace; the count the renderer draws stays as it was.
        {"250 samples", 1, 500, 0, {77, -1, {}, {}, 0, 0}},
        {"an empty buffer", 2, 0, 1, {77, -1, {}, {}, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildCapturePlaylist(cbFirstCapture);
        Playlist[1 + 2 * c.k].ulOperand3 = c.cb;  // as the device writes what it recorded
        pWindowData->fEqualizer = c.fEqualizer;
        MarkUntouched(77);
        Deliver(ulMsgCaptureBuffer0 + c.k);
        EXPECT_EQ(pAppState->usCurBuffer, c.k);
        ExpectPoints(c.e);
        const bool fTrace = c.e.iLast >= 0;
        EXPECT_EQ(Posted(pAppState->hevDisplay), fTrace) << "the scope renderer is woken for a trace";
        EXPECT_EQ(Posted(pAppState->hevFft), fTrace && c.fEqualizer != 0) << "the band renderer only with its panel";
    }
}

TEST_F(TracePoints, GeneratorTraceTakesTheFirst200SamplesOfThePlayedBuffer)
{
    struct Case {
        const char* name;
        USHORT usFunction;
        ULONG fEqualizer;
        Expected e;
    } cases[] = {
        // Sine buffer 1 is playing: x = 484 * i / 200 + 8 for i = 0 ... 199.
        {"sine", usFunctionSine, 0, {200, 199, {8, 10, 12, 15}, {146, 150, 291, 8}, 489, 154}},
        // Noise beside the band panel: x = 324 * i / 200 + 8.
        {"noise, band panel on", usFunctionNoise, 1, {200, 199, {8, 9, 11, 12}, {150, 291, 8, 154}, 330, 146}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pAppState->usFunction = c.usFunction;
        pWindowData->fEqualizer = c.fEqualizer;
        MarkUntouched(77);
        pAppState->usCurBuffer = 1;
        Playlist[1] = {MESSAGE_OPERATION, 0, ulMsgTrace, 0};  // the playback form's armed trace request
        Deliver(ulMsgTrace);
        ExpectPoints(c.e);
        EXPECT_EQ(Playlist[1].ulOpcode, ULONG_PTR(NOP_OPERATION)) << "the trace message is disarmed";
        EXPECT_TRUE(Posted(pAppState->hevDisplay));
        EXPECT_EQ(Posted(pAppState->hevFft), c.fEqualizer != 0);
    }
}

}  // namespace
