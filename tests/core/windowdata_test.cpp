// The settings record: defaults when nothing usable is stored, the stored bytes otherwise, and the save
// that writes exactly the 132 bytes back without touching the rest of the profile.
#include "CoreFixture.h"

#include "core/Flags.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Writes two digits per byte, high half first, in memory order, which is the form the profile
// value takes: a byte 0x8B gives "8B", and the 132 bytes of a record give 264 digits. Comparing
// records as such text also makes a failed check print both of them.
std::string Hex(const void* pv, size_t cb)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < cb; ++i) {
        BYTE b = static_cast<const BYTE*>(pv)[i];
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

class WindowDataTest : public CoreFixture {
protected:
    // A loaded record outlives the test body, also when an ASSERT ends the body early, so it is
    // released here before the base fixture tears down. A body that frees the record itself has to
    // set the pointer to null as well, or it would be freed a second time here.
    void TearDown() override
    {
        if (pWindowData != nullptr) {
            DosFreeMem(pWindowData);
            pWindowData = nullptr;
        }
        CoreFixture::TearDown();
    }

    // Looks at the global record, so it belongs between a load and the free that follows it.
    void ExpectDefaults(const char* pszCase)
    {
        SCOPED_TRACE(pszCase);
        ASSERT_NE(pWindowData, nullptr);
        EXPECT_EQ(pWindowData->swp.fl, flSwpShow);
        EXPECT_EQ(pWindowData->swp.cx, 512);
        EXPECT_EQ(pWindowData->swp.cy, 384);
        // Centred on the primary screen; without a window thread to ask, on the desktop.
        RECTL rclPrimary{0, 0, pAppState->cxScreen, pAppState->cyScreen};
        // The result is not looked at: when the query fills in nothing, the desktop rectangle set
        // above stays. On a 1024 x 768 screen at the origin the expected place is x = (1024 - 512)
        // / 2 = 256 and y = (768 - 384) / 2 = 192.
        WinQueryDesktopScreens(HWND_DESKTOP, 1, &rclPrimary);
        EXPECT_EQ(pWindowData->swp.x, rclPrimary.xLeft + (rclPrimary.xRight - rclPrimary.xLeft - 512) / 2);
        EXPECT_EQ(pWindowData->swp.y, rclPrimary.yBottom + (rclPrimary.yTop - rclPrimary.yBottom - 384) / 2);
        EXPECT_EQ(pWindowData->usVolume, 50);
        EXPECT_EQ(pWindowData->usFreqPos, 5);
        EXPECT_EQ(pWindowData->fMicrophone, 0u);
        EXPECT_EQ(pWindowData->fEqualizer, 0u);
        EXPECT_EQ(pWindowData->usSweepDelay, 100);
        EXPECT_EQ(pWindowData->usSweepStep, 100);
        EXPECT_STREQ(pWindowData->szManualFreq, "100");
        EXPECT_EQ(pWindowData->swp.hwnd, 0u);
    }
};

TEST_F(WindowDataTest, DefaultsWhenNothingUsableIsStored)
{
    // Each text fails for one reason. The same key under another section does not count; 266
    // digits are 133 bytes, one too many; 262 zeros and "XY" have the right length of 264
    // characters, so only the check of the digits can turn them down.
    struct Case {
        const char* name;
        std::optional<std::string> text;  // nullopt: no profile file at all
    } cases[] = {
        {"no profile file", std::nullopt},
        {"no key", "[VOLTRIX]\nOther=00\n[ELSE]\nWindowData=00\n"},
        {"truncated value", "[VOLTRIX]\nWindowData=8B100000\n"},
        {"value too long", "[VOLTRIX]\nWindowData=" + std::string(266, '0') + "\n"},
        {"not hexadecimal", "[VOLTRIX]\nWindowData=" + std::string(262, '0') + "XY\n"},
    };
    for (const auto& c : cases) {
        // The file of the previous case has to go first, or a case without a text of its own would
        // read it.
        std::filesystem::remove("Voltrix.INI");
        if (c.text) {
            WriteFile("Voltrix.INI", *c.text);
        }
        OpenProfile();
        LoadWindowData();
        ExpectDefaults(c.name);
        DosFreeMem(pWindowData);
        pWindowData = nullptr;
        PrfCloseProfile(pAppState->hini);
        // The null handle left by the last pass is also what the load after the loop runs with.
        pAppState->hini = NULLHANDLE;
    }
    // Without a profile at all (it could not be opened) the defaults hold as well.
    LoadWindowData();
    ExpectDefaults("no profile handle");
}

TEST_F(WindowDataTest, SaveWritesTheRecordBackUnchangedAndKeepsTheRestOfTheProfile)
{
    WindowData stored{};
    auto* pby = reinterpret_cast<BYTE*>(&stored);
    for (size_t i = 0; i < sizeof stored; ++i) {
        // The pattern runs 0x01, 0x12 ... 0xCD and starts again after 13 bytes. No byte is zero,
        // and since 13 shares no factor with the field sizes of 2 and 4, neighbouring fields
        // differ: a field that is cleared, shifted or swapped shows up in the comparison.
        pby[i] = static_cast<BYTE>(0x11 * (i % 13) + 1);
    }
    std::memcpy(stored.szManualFreq, "12345678", 8);  // no terminating zero
    // Control values the controls can set.
    stored.usVolume = 73;
    // 201 is the highest position the load accepts. The pattern bytes would be out of range in
    // these four fields and be replaced by defaults, and the byte comparison could not hold.
    stored.usFreqPos = 201;
    stored.usSweepDelay = 0;
    stored.usSweepStep = 99;
    // A placement the program itself saves (a frame on the screen); the fields it does not read keep the pattern.
    stored.swp.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_RESTORE | SWP_MINIMIZE;
    // Partly off the screen but still visible, so the load must leave it alone: the right edge is
    // at -600 + 700 = 100, and the top edge at 740 + 20 = 760, below the screen's 768.
    stored.swp.cx = 700;
    stored.swp.cy = 20;
    stored.swp.x = -600;
    stored.swp.y = 740;
    const std::string other = "; hand-written\n[OTHER]\nKey=0102\n\n";
    WriteFile("Voltrix.INI", other + "[VOLTRIX]\nWindowData=" + Hex(&stored, sizeof stored) + "\n");
    OpenProfile();
    LoadWindowData();
    ASSERT_NE(pWindowData, nullptr);
    EXPECT_EQ(std::memcmp(pWindowData, &stored, sizeof stored), 0) << "every stored byte, reserved ones included";

    char szFreq[cbManualFreq];
    GetManualFreq(szFreq);
    EXPECT_STREQ(szFreq, "1234567") << "read back within its 8 bytes";
    // Eleven characters go into a field of 8 bytes: the first seven are kept and the last byte is
    // the terminating zero.
    SetManualFreq("20000000000");
    GetManualFreq(szFreq);
    EXPECT_STREQ(szFreq, "2000000");

    pWindowData->usVolume = 80;
    SaveWindowData();  // the display frame does not exist here: its position query fails, the write goes on
    std::string text = ReadFile("Voltrix.INI");
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the comment, the foreign section and the blank line still open the file unchanged.
    EXPECT_EQ(text.rfind(other, 0), 0u) << text;

    // Dropping the record in memory makes the next load fetch it from the profile, so the
    // comparison below sees what was saved and not what was merely still in memory.
    DosFreeMem(pWindowData);
    pWindowData = nullptr;
    LoadWindowData();
    // The placement is expected as stored, since the failed position query leaves it alone. Only
    // the two changed fields differ, and the copy of 8 bytes includes the zero behind the seven
    // digits.
    WindowData expected = stored;
    expected.usVolume = 80;
    std::memcpy(expected.szManualFreq, "2000000", 8);
    EXPECT_EQ(Hex(pWindowData, sizeof *pWindowData), Hex(&expected, sizeof expected));
}

TEST_F(WindowDataTest, StoredPlacementIsFittedToTheScreenAndTheRestAsStoredOrDefault)
{
    // Sizes are held between 10 and the screen's 1024 x 768, and a frame wholly outside is moved
    // back in: height 10 with y = INT_MAX gives 768 - 10 = 758. A frame that still shows keeps its
    // place, as x = -390 with width 400 does. Size, move and show are set in the flags, hide is
    // cleared, and minimize survives.
    struct Case {
        const char* name;
        SWP stored;  // fl, cy, cx, y, x as in the record
        SWP loaded;
    } cases[] = {
        {"huge size and place",
         {0xFFFFFFFF, 100000, 100000, 100000, 100000, 0, 0, 0, 0},
         {0xFFFFFFEF, 768, 1024, 0, 0, 0, 0, 0, 0}},
        {"no size, far below and left",
         {0, 0, 0, -100000, -100000, 0, 0, 0, 0},
         {SWP_SIZE | SWP_MOVE | SWP_SHOW, 10, 10, 0, 0, 0, 0, 0, 0}},
        {"the extremes of a LONG",
         {flSwpShow | SWP_HIDE, INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0, 0, 0, 0},
         {flSwpShow, 10, 1024, 758, 0, 0, 0, 0, 0}},
        {"partly off the screen, minimized",
         {SWP_SIZE | SWP_MOVE | SWP_MINIMIZE, 300, 400, 700, -390, 0, 0, 0, 0},
         {SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MINIMIZE, 300, 400, 700, -390, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowData stored{};
        stored.swp = c.stored;
        // A field the fitting has no business with. The expected placement comes from the table,
        // which has 0 here, so the value is put back there by hand.
        stored.swp.hwnd = 0xDEADBEEF;
        stored.usVolume = 65535;
        stored.usFreqPos = 65535;
        // Flags are not reduced to 0 or 1: the expected record keeps this 7 and the all-ones
        // equalizer value. The sweep delay of 0 is in range and stays too.
        stored.fMicrophone = 7;
        stored.fEqualizer = 0xFFFFFFFF;
        stored.usSweepDelay = 0;
        stored.usSweepStep = 65535;
        std::memset(stored.szManualFreq, '9', cbManualFreq);
        std::filesystem::remove("Voltrix.INI");
        WriteFile("Voltrix.INI", "[VOLTRIX]\nWindowData=" + Hex(&stored, sizeof stored) + "\n");
        OpenProfile();
        LoadWindowData();
        ASSERT_NE(pWindowData, nullptr);
        WindowData expected = stored;
        expected.swp = c.loaded;
        expected.swp.hwnd = 0xDEADBEEF;
        expected.usVolume = 50;  // past what the controls can set: the defaults
        expected.usFreqPos = 5;
        expected.usSweepStep = 100;
        EXPECT_EQ(Hex(pWindowData, sizeof *pWindowData), Hex(&expected, sizeof expected));
        DosFreeMem(pWindowData);
        pWindowData = nullptr;
        PrfCloseProfile(pAppState->hini);
        pAppState->hini = NULLHANDLE;
    }
}

// The record is read only when the stored value is exactly its 132 bytes: a byte short or a byte over is not a
// record of ours, whatever its bytes are, and the defaults hold.
TEST_F(WindowDataTest, OnlyAValueOfExactly132BytesIsRead)
{
    WindowData stored{};
    // The order is flags, cy, cx, y, x: a 400 x 300 frame at (200, 100), which needs no fitting.
    // The size and all the control fields differ from the defaults, so a value of the wrong length
    // that was read in part would fail the check for defaults.
    stored.swp = SWP{flSwpShow, 300, 400, 100, 200, 0, 0, 0, 0};
    stored.usVolume = 70;
    stored.usFreqPos = 12;
    stored.fMicrophone = 1;
    stored.fEqualizer = 1;
    stored.usSweepDelay = 30;
    stored.usSweepStep = 40;
    std::strcpy(stored.szManualFreq, "1234");
    const std::string record = Hex(&stored, sizeof stored);
    // The digits are cut in pairs, so each value is whole bytes and only its length is wrong. The
    // 264-byte value begins with a complete valid record and must still be refused.
    struct Case {
        const char* name;
        std::string hex;
        bool fRead;
    } cases[] = {
        {"131 bytes", record.substr(0, 2 * 131), false},
        {"132 bytes", record, true},
        {"133 bytes", record + "00", false},
        {"130 bytes", record.substr(0, 2 * 130), false},
        {"264 bytes", record + record, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("Voltrix.INI");
        WriteFile("Voltrix.INI", "[VOLTRIX]\nWindowData=" + c.hex + "\n");
        OpenProfile();
        LoadWindowData();
        if (c.fRead) {
            ASSERT_NE(pWindowData, nullptr);
            EXPECT_EQ(Hex(pWindowData, sizeof *pWindowData), record);
        } else {
            ExpectDefaults(c.name);
        }
        DosFreeMem(pWindowData);
        pWindowData = nullptr;
        PrfCloseProfile(pAppState->hini);
        pAppState->hini = NULLHANDLE;
    }
}

// Each control value at the bounds of what its control can set and just past them: within, it is read as stored;
// past, it is that field's default, and the other fields keep what was stored.
TEST_F(WindowDataTest, ControlValuesPastTheirControlsRangeAreTheDefault)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop cover all four fields. Stored values above 32767
        // matter because they would be negative in a signed 16-bit comparison: 40000 would become
        // -25536 and slip under an upper bound of 100.
        USHORT WindowData::*pField;
        USHORT usStored;
        USHORT usLoaded;
    } cases[] = {
        {"volume 0", &WindowData::usVolume, 0, 0},
        {"volume 100", &WindowData::usVolume, 100, 100},
        {"volume 101", &WindowData::usVolume, 101, 50},
        {"volume 65535", &WindowData::usVolume, 65535, 50},
        {"frequency position 0", &WindowData::usFreqPos, 0, 0},
        {"frequency position 200 (typed 20000 Hz)", &WindowData::usFreqPos, 200, 200},
        {"frequency position 201 (a sweep's end)", &WindowData::usFreqPos, 201, 201},
        {"frequency position 202", &WindowData::usFreqPos, 202, 5},
        {"frequency position 65535", &WindowData::usFreqPos, 65535, 5},
        {"sweep delay 0", &WindowData::usSweepDelay, 0, 0},
        {"sweep delay 100", &WindowData::usSweepDelay, 100, 100},
        {"sweep delay 101", &WindowData::usSweepDelay, 101, 100},
        {"sweep delay 65535", &WindowData::usSweepDelay, 65535, 100},
        {"sweep step 0", &WindowData::usSweepStep, 0, 0},
        {"sweep step 100", &WindowData::usSweepStep, 100, 100},
        {"sweep step 101", &WindowData::usSweepStep, 101, 100},
        {"sweep step 40000", &WindowData::usSweepStep, 40000, 100},
        {"sweep step 65535", &WindowData::usSweepStep, 65535, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowData stored{};
        stored.swp = SWP{flSwpShow, 384, 512, 100, 200, 0, 0, 0, 0};
        stored.usVolume = 70;
        stored.usFreqPos = 12;
        stored.fMicrophone = 1;
        stored.usSweepDelay = 30;
        stored.usSweepStep = 40;
        std::strcpy(stored.szManualFreq, "1234");
        // Set last, over the valid values above, so that exactly one field is under test in each
        // pass.
        stored.*c.pField = c.usStored;
        std::filesystem::remove("Voltrix.INI");
        WriteFile("Voltrix.INI", "[VOLTRIX]\nWindowData=" + Hex(&stored, sizeof stored) + "\n");
        OpenProfile();
        LoadWindowData();
        ASSERT_NE(pWindowData, nullptr);
        WindowData expected = stored;
        // With volume 101 stored, the expected record differs from the stored one only in a volume
        // of 50; a load that fell back to the defaults as a whole would fail on the other fields.
        expected.*c.pField = c.usLoaded;
        EXPECT_EQ(Hex(pWindowData, sizeof *pWindowData), Hex(&expected, sizeof expected));
        DosFreeMem(pWindowData);
        pWindowData = nullptr;
        PrfCloseProfile(pAppState->hini);
        pAppState->hini = NULLHANDLE;
    }
}

}  // namespace
