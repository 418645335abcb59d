// Start-up of the shared state: the blocks, their defaults, the profile, the two named semaphores, and the
// report a second copy of the program gets for each semaphore it cannot have.
#include "tests/core/CoreFixture.h"

#include "app/Application.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "tests/support/msgbox.h"

#include <cstring>

namespace {

class ApplicationTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        static const HAB habTest = WinInitialize(0);
        static const HMQ hmqTest = WinCreateMsgQueue(habTest, 0);
        (void)hmqTest;
        hab = habTest;
        // The semaphores' names are reserved in the runtime folder. Each test takes a folder of its own, so that
        // tests run side by side never hold each other's names (a start-up that finds them held shows a box).
        const std::string run = vtx::test::PrivateFolder((dir_ / "run").string());
        const char* pszOld = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = pszOld != nullptr ? pszOld : "";
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        std::free(pAppState);  // InitApplication allocates its own
        pAppState = nullptr;
    }
    void TearDown() override
    {
        if (pAppState != nullptr) {
            DosCloseEventSem(pAppState->hevDisplay);
            DosCloseEventSem(pAppState->hevFft);
            PrfCloseProfile(pAppState->hini);
        }
        FreeSharedBlocks();
        pAppState = static_cast<AppState*>(std::calloc(1, sizeof(AppState)));  // for the fixture's own tear-down
        setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        CoreFixture::TearDown();
    }

    std::string oldRuntime_;
};

TEST_F(ApplicationTest, BlocksStartZeroedWithTheirDefaults)
{
    ASSERT_TRUE(InitApplication());
    ASSERT_NE(pSampleStore, nullptr);
    ASSERT_NE(pWindowData, nullptr);
    EXPECT_NE(pAppState->hini, NULLHANDLE);
    EXPECT_NE(pAppState->hevDisplay, NULLHANDLE);
    EXPECT_NE(pAppState->hevFft, NULLHANDLE);
    EXPECT_EQ(pAppState->usChannels, 2);
    EXPECT_EQ(pAppState->usBitsPerSample, 16);
    EXPECT_EQ(pAppState->usSamplesPerSec, 44100);
    EXPECT_EQ(pAppState->fRunning, 1u);
    EXPECT_EQ(pAppState->usFftOrder, 12);
    EXPECT_EQ(pAppState->cxScreen, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    EXPECT_GT(pAppState->cxScreen, 0);
    EXPECT_EQ(pAppState->cySizeBorder, WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER));
    EXPECT_EQ(pWindowData->swp.x, (pAppState->cxScreen - 512) / 2);

    // Every field without a default is zero: handles, thread ids, flags, counts.
    AppState expected{};
    std::memcpy(&expected, pAppState, sizeof expected);
    expected.hini = expected.hevDisplay = expected.hevFft = 0;
    expected.usChannels = expected.usBitsPerSample = expected.usSamplesPerSec = 0;
    expected.fRunning = 0;
    expected.usFftOrder = 0;
    expected.cxScreen = expected.cyScreen = expected.cxSizeBorder = expected.cySizeBorder = 0;
    const BYTE* pby = reinterpret_cast<const BYTE*>(&expected);
    for (size_t i = 0; i < offsetof(AppState, adSinTable); ++i) {
        ASSERT_EQ(pby[i], 0) << "byte " << i;
    }
    EXPECT_DOUBLE_EQ(pAppState->adCosTable[0], 1.0) << "the transform tables are built";
    EXPECT_EQ(pSampleStore->asNoise[0], 32422) << "the noise buffer is made";
    EXPECT_FALSE(std::filesystem::exists("Voltrix.INI")) << "start-up writes no profile";
}

TEST_F(ApplicationTest, SecondCopyIsToldForEachSemaphoreAndRunsOn)
{
    WriteFile("Voltrix.MSG", "VTX0031E: Semaphore in use.\n");
    HEV hevFirstDisplay = 0, hevFirstFft = 0;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\VTXDisplay", &hevFirstDisplay, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\VTXfft", &hevFirstFft, 0, FALSE), NO_ERROR);

    // Each watcher answers one box of its own.
    auto first = vtx::test::AnswerNextMessageBox();
    auto second = vtx::test::AnswerNextMessageBox();
    ASSERT_TRUE(InitApplication());
    for (auto* pBox : {&first, &second}) {
        vtx::test::SeenBox seen = pBox->get();
        ASSERT_TRUE(seen.fShown);
        EXPECT_NE(seen.text.find("RC=0x0000011D"), std::string::npos) << seen.text;  // the duplicate name
        EXPECT_NE(seen.text.find("Semaphore in use."), std::string::npos) << seen.text;
    }
    EXPECT_EQ(pAppState->hevDisplay, NULLHANDLE);
    EXPECT_EQ(pAppState->hevFft, NULLHANDLE);
    EXPECT_EQ(DosPostEventSem(hevFirstDisplay), NO_ERROR) << "the first copy's semaphores are untouched";
    DosCloseEventSem(hevFirstDisplay);
    DosCloseEventSem(hevFirstFft);
}

}  // namespace
