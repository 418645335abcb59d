// The program end to end on a virtual display with a private sound server whose input is a 1 kHz tone: the
// first start's frame, the oscilloscope's grid and trace, the band display, a missing sound server, and
// closing the window.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"
#include "core/AppState.h"
#include "core/WindowData.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace e2e;

constexpr int kBorder = 2;

long MsSince(Clock::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

TEST(Oscilloscope, FirstStartShowsTheGridAndTheToneWithinASecond)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    Program program(display, folder);
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u) << "no display window";
    const auto tShown = Clock::now();

    const Geometry geo = WindowGeometry(display, frame);
    EXPECT_EQ(geo.cx, 512);
    EXPECT_EQ(geo.cy, 384);
    EXPECT_EQ(geo.x, (1024 - 512) / 2);
    EXPECT_EQ(geo.y, (768 - 384) / 2);

    // Within a second a trace is up: poll screenshots for it. The first one comes from the short first buffer
    // of the capture; the full buffers follow every 100 ms, so a moment later the whole tone is there.
    QImage shot;
    std::vector<double> heights;
    const int cxClient = geo.cx - 2 * kBorder;
    const int cyClient = geo.cy - 2 * kBorder;
    do {
        shot = Screenshot(display);
        heights = TraceHeights(ClientView(shot, geo, kBorder), cxClient - 8);
    } while (heights.size() < 400 && MsSince(tShown) < 3000);
    // A second as the person sees it; the sanitizer builds run the program several times slower, and the limit
    // stretches with them as every limit of the rig does.
    const long msTrace = MsSince(tShown);
    EXPECT_LE(msTrace, Patience(1000)) << "the trace took " << msTrace << " ms";
    // The whole tone a moment later. A test server's tone player may miss a beat on a busy machine and send a
    // tenth of a second of silence, which the trace rightly shows flat: the tone must show within two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto tTone = Clock::now();
    int cCrests = 0;
    do {
        shot = Screenshot(display, folder + "/oscilloscope.png");
        heights = TraceHeights(ClientView(shot, geo, kBorder), cxClient - 8);
        cCrests = Crests(heights, 10);
    } while ((cCrests < 8 || cCrests > 12) && MsSince(tTone) < Patience(2000));

    const ClientView view(shot, geo, kBorder);
    ASSERT_EQ(view.Cx(), 508);
    ASSERT_EQ(view.Cy(), 380);
    // The grid for a 508 x 380 client: rows every 47 pels from 48, columns every 49 from 55.
    const int xRight = cxClient - 10;
    for (int i = 1; i <= 8; ++i) {
        const int y = (cyClient / 8) * i + 1;
        if (y < cyClient - 8) {
            EXPECT_GE(view.Count(kRed, 8, y, xRight, y + 1), (xRight - 8) * 3 / 4) << "grid row at " << y;
            EXPECT_EQ(view.Count(kRed, 10, y + 2, 50, y + 3), 0) << "nothing red just above row " << y;
        }
    }
    for (int i = 1; i <= 10; ++i) {
        const int x = (xRight / 10) * i + 6;
        EXPECT_GE(view.Count(kRed, x, 8, x + 1, cyClient - 8), (cyClient - 16) * 3 / 4) << "grid column at " << x;
    }
    EXPECT_GT(view.Count(kBlack, 8, 8, cxClient - 8, cyClient - 8), (cxClient - 16) * (cyClient - 16) / 2);

    // Every 40th sample of a 1 kHz tone at 44.1 kHz: about ten crests across the scope area.
    EXPECT_GE(cCrests, 8) << "crests: " << cCrests;
    EXPECT_LE(cCrests, 12) << "crests: " << cCrests;

    // No thread runs at less priority than the program started with, privileged or not. The main thread keeps
    // the program's name and the media thread and the two renderers have their own, so that top -H and a
    // debugger tell them apart.
    const int niceStart = getpriority(PRIO_PROCESS, 0);
    const std::vector<ThreadInfo> threads = ThreadsOf(program.Pid());
    EXPECT_GE(threads.size(), 4u);
    std::map<std::string, int> named;
    for (const ThreadInfo& thread : threads) {
        EXPECT_LE(thread.nice, niceStart) << "thread " << thread.strName;
        ++named[thread.strName];
    }
    for (const char* pszJob : {"vtx-media", "vtx-scope", "vtx-bands"}) {
        EXPECT_EQ(named[pszJob], 1) << "threads named " << pszJob;
    }
    std::string strMain;
    std::getline(std::ifstream("/proc/" + std::to_string(program.Pid()) + "/comm"), strMain);
    EXPECT_EQ(strMain, "voltrix") << "the main thread";
}

TEST(Oscilloscope, BandPanelShowsTheToneInTheOneKilohertzBand)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    WindowData settings = DefaultSettings();
    settings.fEqualizer = 1;
    WriteProfile(folder, settings);
    Program program(display, folder);
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    const Geometry geo = WindowGeometry(display, frame);

    // The bars follow the first buffers, and the 1 kHz bar climbs over a few of them (the first may be partly
    // silence); the labels come with the first full repaint.
    const QImage shot = ShotWhen(display, 5000, [&](const QImage& s) {
        const ClientView view(s, geo, kBorder);
        return BarHeight(view, 4) > 20 && view.Count(kCyan, view.Cx() - 150, 10, view.Cx() - 10, 30) > 100;
    });
    Screenshot(display, folder + "/band-display.png");
    const ClientView view(shot, geo, kBorder);
    for (int b = 0; b < 9; ++b) {
        if (b == 4) {
            EXPECT_GT(BarHeight(view, b), 20) << "the 1 kHz band";
        } else {
            EXPECT_EQ(BarHeight(view, b), 0) << "band " << b;
        }
    }
    // The nine labels in cyan along the bottom of the panel, and the scope area ending before the panel.
    EXPECT_GT(view.Count(kCyan, view.Cx() - 150, 10, view.Cx() - 10, 30), 100);
    EXPECT_EQ(view.Count(kYellow, view.Cx() - 166, 8, view.Cx() - 152, view.Cy() - 8), 0);

    // The borders, pel for pel, across the middle of the client and up through each section: the scope section
    // and the band panel each raised outside (light top and left, dark bottom and right) and depressed inside,
    // 3 pels wide, 2 pels of pale gray between; the panel's picture 2 pels inside its inner border. What lies
    // inside the scope area and the picture moves, and is only told apart from the pale gray around it.
    const int cx = view.Cx();
    const int cy = view.Cy();
    struct Run {
        int from, to;  // [from, to) along the line
        QRgb rgb;  // kPicture: anything but the pale gray
    };
    constexpr QRgb kPicture = 0;
    const auto check = [&](const char* pszLine, const std::vector<Run>& runs, auto pel) {
        for (const Run& run : runs) {
            for (int i = run.from; i < run.to; ++i) {
                const QRgb rgb = pel(i);
                if (run.rgb == kPicture ? rgb == kPaleGray : rgb != run.rgb) {
                    ADD_FAILURE() << pszLine << " at " << i << ": " << std::hex << rgb << ", not "
                                  << (run.rgb == kPicture ? "part of the picture" : "") << run.rgb << std::dec;
                    break;
                }
            }
        }
    };
    const std::vector<Run> across = {{0, 3, kWhite},
                                     {3, 5, kPaleGray},
                                     {5, 8, kDarkGray},
                                     {cx - 168, cx - 165, kWhite},
                                     {cx - 165, cx - 163, kPaleGray},
                                     {cx - 163, cx - 160, kDarkGray},
                                     {cx - 160, cx - 157, kWhite},
                                     {cx - 157, cx - 155, kPaleGray},
                                     {cx - 155, cx - 152, kDarkGray},
                                     {cx - 152, cx - 150, kPaleGray},
                                     {cx - 150, cx - 149, kPicture},
                                     {cx - 11, cx - 10, kPicture},
                                     {cx - 10, cx - 8, kPaleGray},
                                     {cx - 8, cx - 5, kWhite},
                                     {cx - 5, cx - 3, kPaleGray},
                                     {cx - 3, cx, kDarkGray}};
    check("across, at half height", across, [&](int x) { return view.Pel(x, cy / 2); });
    // Below the bars the picture is the label strip alone.
    check("across, through the labels", across, [&](int x) { return view.Pel(x, 12); });
    // Each label in its own place: the strip's 405 pels, nine cells of 40 with gaps of 5, over the picture's 140;
    // and none spills into the gap after it (a pel there lies wholly in the gap for the first four).
    for (int i = 0; i < 9; ++i) {
        const int xLeft = cx - 150 + 45 * i * 140 / 405;
        const int xRight = cx - 150 + (45 * i + 40) * 140 / 405;
        EXPECT_GT(view.Count(kCyan, xLeft, 10, xRight, 30), 0)
            << "label " << i << " between " << xLeft << " and " << xRight;
        if (i < 4) {
            EXPECT_EQ(view.Count(kCyan, xRight + 1, 10, xRight + 2, 30), 0)
                << "label " << i << " spills to " << xRight + 1;
        }
    }
    const std::vector<Run> sectionUp = {{0, 3, kDarkGray},           {3, 5, kPaleGray},           {5, 8, kWhite},
                                        {cy - 8, cy - 5, kDarkGray}, {cy - 5, cy - 3, kPaleGray}, {cy - 3, cy, kWhite}};
    // Beside the grid, whose top row may lie on the top border.
    check("up through the scope section", sectionUp, [&](int y) { return view.Pel(6, y); });
    std::vector<Run> panelUp = sectionUp;
    panelUp.insert(
        panelUp.end(),
        {{8, 10, kPaleGray}, {10, 11, kPicture}, {cy - 11, cy - 10, kPicture}, {cy - 10, cy - 8, kPaleGray}});
    check("up through the band panel", panelUp, [&](int y) { return view.Pel(cx - 80, y); });
}

// A trace is drawn only inside the scope area of the moment. Each function draws its traces across the whole width,
// then F8 narrows the area for the band panel: the next pass erases the last wide trace, and that erase must not
// reach the strip of borders between the scope area and the panel. With F8 off again, the area's own right border
// stays clean as well. Black and yellow are the trace's colours; the borders have neither.
TEST(Oscilloscope, TracesStayInsideTheScopeAreaWhenTheBandPanelComesAndGoes)
{
    for (const char* pszKey : {"F5", "F6", "F7"}) {
        SCOPED_TRACE(pszKey);
        VirtualDisplay display;
        ASSERT_TRUE(display.Ok());
        const std::string folder = TestFolder();
        Program program(display, folder);
        const unsigned long frame = DisplayFrame(display, program);
        ASSERT_NE(frame, 0u);
        const Geometry geo = WindowGeometry(display, frame);
        if (std::string(pszKey) != "F5") {
            PressKeys(display, frame, pszKey);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // wide traces drawn
        PressKeys(display, frame, "F8");
        // The panel's labels come with its first full repaint; the passes after it erase the wide trace.
        ShotWhen(display, 5000, [&](const QImage& s) {
            const ClientView view(s, geo, kBorder);
            return view.Count(kCyan, view.Cx() - 150, 10, view.Cx() - 10, 30) > 100;
        });
        // A generator's next trace comes with the next pass of its buffer after that repaint (the noise's takes
        // half a second); its pass erases the wide one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const QImage shotOn = ShotWhen(display, 1000, [](const QImage&) { return true; });
        Screenshot(display, folder + "/band-panel-" + pszKey + ".png");
        const ClientView on(shotOn, geo, kBorder);
        const int cx = on.Cx();
        const int cy = on.Cy();
        for (QRgb rgb : {kBlack, kYellow}) {
            EXPECT_EQ(on.Count(rgb, cx - 168, 0, cx - 150, cy), 0)
                << std::hex << rgb << std::dec << " between the scope area and the panel";
            EXPECT_EQ(on.Count(rgb, 0, 0, cx - 160, 8) + on.Count(rgb, 0, cy - 8, cx - 160, cy), 0)
                << std::hex << rgb << std::dec << " in the scope area's bottom or top border";
        }

        PressKeys(display, frame, "F8");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const QImage shotOff = ShotWhen(display, 1000, [](const QImage&) { return true; });
        Screenshot(display, folder + "/band-panel-off-" + pszKey + ".png");
        const ClientView off(shotOff, geo, kBorder);
        EXPECT_EQ(off.Count(kCyan, cx - 150, 10, cx - 10, 30), 0) << "the second F8 takes the band panel away";
        for (QRgb rgb : {kBlack, kYellow}) {
            EXPECT_EQ(off.Count(rgb, cx - 8, 0, cx, cy), 0)
                << std::hex << rgb << std::dec << " in the right border once the panel is gone";
        }
        ASSERT_TRUE(CloseWindow(display, frame));
        EXPECT_EQ(program.WaitExit(5000), 1);
    }
}

TEST(NoSoundServer, ErrorBoxThenTheWindowWithoutTraceAndResultOne)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    Program program(display, folder, {{"PULSE_SERVER", "unix:/nonexistent/voltrix-no-server"}});
    auto boxes = WindowsNamed(display, "Fehlermeldung", 10000);
    ASSERT_FALSE(boxes.empty()) << "no error box";
    Screenshot(display, folder + "/no-server-box.png");
    PressKeys(display, boxes[0], "Return");
    EXPECT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display, "Fehlermeldung", 0).empty(); }))
        << "Enter closes the box";

    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Geometry geo = WindowGeometry(display, frame);
    const QImage shot = Screenshot(display);
    const ClientView view(shot, geo, kBorder);
    EXPECT_EQ(view.Count(kYellow, 8, 8, view.Cx() - 8, view.Cy() - 8), 0) << "no trace without a device";

    ASSERT_TRUE(CloseWindow(display, frame));
    EXPECT_EQ(program.WaitExit(3000), 1);
}

TEST(Closing, ClosingTheWindowEndsWithResultOneAndSavesNothing)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    Program program(display, folder);
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = Clock::now();
    ASSERT_TRUE(CloseWindow(display, frame));
    EXPECT_EQ(program.WaitExit(5000), 1);
    EXPECT_LE(MsSince(t0), 1000) << "ended after " << MsSince(t0) << " ms";
    EXPECT_FALSE(std::filesystem::exists(folder + "/Voltrix.INI"));
}

}  // namespace
