// Lines and fills of a window surface at the pixel ratios of scaled screens (run at 1.25, 1.5, 1.75 and 2,
// QT_SCALE_FACTOR, on the offscreen platform), against the toolkit's painter drawing the same on a picture of that
// ratio: pixel for pixel, whatever way the layer sets them (straight lines and fills on the pixels the painter would
// set, polylines through the painter's cover of them, kept and set again when the same polyline comes back). And
// stretched bitmaps on the same device pixels as a fill of their rectangle.
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using vtx::test::WindowHab;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_ERASEBACKGROUND) {
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_BLACK);
        return MRFROMLONG(FALSE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// One drawing call, given to the layer and to the reference painter alike; pels counted from the bottom left.
struct Call {
    enum Kind { Fill, Line, Polyline } kind;
    LONG lColor;
    QRgb rgb;
    std::vector<POINTL> aptl;  // Fill: its rectangle's corners, right and top excluded; else the points in order
    bool fClipped = false;
    RECTL rclClip{};
};

QRect QtRect(const RECTL& rcl, LONG cy)
{
    return QRect(static_cast<int>(rcl.xLeft), static_cast<int>(cy - rcl.yTop), static_cast<int>(rcl.xRight - rcl.xLeft),
                 static_cast<int>(rcl.yTop - rcl.yBottom));
}

QPoint QtPoint(const POINTL& ptl, LONG cy)
{
    return QPoint(static_cast<int>(ptl.x), static_cast<int>(cy - 1 - ptl.y));
}

void DrawThroughLayer(HPS hps, const Call& call)
{
    if (call.fClipped) {
        GpiIntersectClipRectangle(hps, &call.rclClip);
    }
    if (call.kind == Call::Fill) {
        const RECTL rcl{call.aptl[0].x, call.aptl[0].y, call.aptl[1].x, call.aptl[1].y};
        WinFillRect(hps, &rcl, call.lColor);
    } else {
        GpiSetColor(hps, call.lColor);
        GpiMove(hps, &call.aptl[0]);
        GpiPolyLine(hps, static_cast<LONG>(call.aptl.size() - 1), call.aptl.data() + 1);
    }
    GpiSetClipRegion(hps, NULLHANDLE, nullptr);
}

// As the toolkit draws it: a fill of the pels' rectangle, a line of the one-pel pen with square caps through the
// pels' middles.
void DrawReference(QImage& image, const Call& call, LONG cy)
{
    QPainter painter(&image);
    if (call.fClipped) {
        painter.setClipRect(QtRect(call.rclClip, cy));
    }
    if (call.kind == Call::Fill) {
        painter.fillRect(QtRect(RECTL{call.aptl[0].x, call.aptl[0].y, call.aptl[1].x, call.aptl[1].y}, cy),
                         QColor::fromRgb(call.rgb));
        return;
    }
    QPen pen(QColor::fromRgb(call.rgb), 1);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.translate(0.5, 0.5);
    std::vector<QPoint> apt;
    for (const POINTL& ptl : call.aptl) {
        apt.push_back(QtPoint(ptl, cy));
    }
    painter.drawPolyline(apt.data(), static_cast<int>(apt.size()));
}

TEST(PixelRatio, LinesAndFillsSetThePixelsThePainterSets)
{
    constexpr LONG cx = 400;
    constexpr LONG cy = 300;
    WinRegisterClass(WindowHab(), "RATIOTEST", PlainProc, CS_SIZEREDRAW, 0);
    ULONG fl = FCF_NOBYTEALIGN | FCF_TASKLIST;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "RATIOTEST", "", 0, NULLHANDLE, 1, &hwndClient);
    WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    vtx::test::PumpMessages(WindowHab());

    // Passes as the display's: the old trace erased, the grid, a new trace (now and then the same again), the
    // panel cleared and its bars; every few passes a slanted line and a fill under a clip.
    std::mt19937 rng(11);
    auto trace = [&](LONG lShift) {
        std::vector<POINTL> aptl;
        for (LONG x = -20 + lShift % 7; x < 330; x += 5 + static_cast<LONG>(rng() % 9)) {
            aptl.push_back(POINTL{x, static_cast<LONG>(rng() % 320) - 10});
        }
        return aptl;
    };
    const RECTL rclScope{8, 8, 312, cy - 8};
    std::vector<Call> aCalls;
    aCalls.push_back({Call::Fill, CLR_BLACK, 0x000000, {{0, 0}, {cx, cy}}});
    std::vector<POINTL> aptlOld = trace(0);
    aCalls.push_back({Call::Polyline, CLR_YELLOW, 0xFFFF00, aptlOld, true, rclScope});
    for (int pass = 0; pass < 40; ++pass) {
        aCalls.push_back({Call::Polyline, CLR_BLACK, 0x000000, aptlOld, true, rclScope});
        for (LONG i = 1; i < 6; ++i) {
            aCalls.push_back({Call::Line, CLR_RED, 0xFF0000, {{8, 50 * i + 1}, {310, 50 * i + 1}}});
            aCalls.push_back({Call::Line, CLR_RED, 0xFF0000, {{60 * i + 6, 8}, {60 * i + 6, cy - 9}}});
        }
        const std::vector<POINTL> aptlNew = pass % 3 == 2 ? aptlOld : trace(pass);
        aCalls.push_back({Call::Polyline, CLR_YELLOW, 0xFFFF00, aptlNew, true, rclScope});
        aptlOld = aptlNew;
        aCalls.push_back({Call::Fill, CLR_BLACK, 0x000000, {{330, 30}, {390, 290}}});
        for (LONG b = 0; b < 4; ++b) {
            const LONG yTop = 31 + static_cast<LONG>(rng() % 259);
            aCalls.push_back({Call::Fill, CLR_YELLOW, 0xFFFF00, {{332 + 15 * b, 30}, {342 + 15 * b, yTop}}});
        }
        if (pass % 4 == 0) {
            const RECTL rclClip{static_cast<LONG>(rng() % 100), static_cast<LONG>(rng() % 100),
                                150 + static_cast<LONG>(rng() % 250), 120 + static_cast<LONG>(rng() % 180)};
            aCalls.push_back({Call::Line, CLR_BLUE, 0x0000FF, {{5, 7}, {390, 280}}, true, rclClip});
            aCalls.push_back({Call::Fill, CLR_BLUE, 0x0000FF, {{100, 100}, {217, 163}}, true, rclClip});
        }
    }

    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        HDC hdc = WinOpenWindowDC(hwndClient);
        SIZEL sizl{0, 0};
        HPS hps = GpiCreatePS(WindowHab(), hdc, &sizl, PU_PELS | GPIA_ASSOC);
        for (const Call& call : aCalls) {
            DrawThroughLayer(hps, call);
        }
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        WinPostMsg(hwndClient, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    QMSG qmsg;
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
    }
    worker.join();

    std::vector<ULONG> argb;
    LONG cxDevice = 0;
    LONG cyDevice = 0;
    ASSERT_TRUE(vtx::win::ReadSurfaceDevicePixels(hwndClient, &argb, &cxDevice, &cyDevice));
    const qreal ratio = qGuiApp->devicePixelRatio();
    ASSERT_EQ(cxDevice, qRound(cx * ratio));
    QImage reference(static_cast<int>(cxDevice), static_cast<int>(cyDevice), QImage::Format_RGB32);
    reference.setDevicePixelRatio(ratio);
    reference.fill(0xFF000000u);
    for (const Call& call : aCalls) {
        DrawReference(reference, call, cy);
    }
    long long cDiffer = 0;
    int xFirst = -1;
    int yFirst = -1;
    for (int y = 0; y < cyDevice; ++y) {
        for (int x = 0; x < cxDevice; ++x) {
            if ((reference.pixel(x, y) & 0xFFFFFF) != argb[static_cast<size_t>(y * cxDevice + x)]) {
                if (cDiffer++ == 0) {
                    xFirst = x;
                    yFirst = y;
                }
            }
        }
    }
    EXPECT_EQ(cDiffer, 0) << "device pixels differ from the painter's, the first at " << xFirst << "," << yFirst
                          << " (ratio " << ratio << ")";
    WinDestroyWindow(hwndFrame);
}

}  // namespace

// A stretched bitmap lies on the device pixels of its rectangle's pels, those a fill of the same rectangle sets, at
// every ratio: the band display clears its panel with a fill and draws each bar as a stretched bitmap from y 30 to
// its top, so a bitmap that stopped a device pixel short of a pel's edge would leave a dark line across the bar's
// foot, and one that went a pixel beyond would leave its colour on the labels under it or the frame above it,
// where no clearing fill reaches. The bars of a 508 x 380 client at every height they take, and the label strip's
// picture, through WinDrawBitmap and GpiBitBlt alike.
TEST(PixelRatio, StretchedBitmapsCoverThePixelsAFillOfTheirRectangleCovers)
{
    constexpr LONG cx = 508;
    constexpr LONG cy = 380;
    WinRegisterClass(WindowHab(), "RATIOBLIT", PlainProc, CS_SIZEREDRAW, 0);
    ULONG fl = FCF_NOBYTEALIGN;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "RATIOBLIT", "", 0, NULLHANDLE, 1, &hwndClient);
    WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    vtx::test::PumpMessages(WindowHab());

    // A bitmap of one colour, as the bars' are, made as the display window makes its label strip.
    HDC hdcMemory = DevOpenDC(WindowHab(), OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    HPS hpsMemory = GpiCreatePS(WindowHab(), hdcMemory, &sizl, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = sizeof bmih;
    bmih.cx = 445;
    bmih.cy = 245;
    bmih.cPlanes = 1;
    bmih.cBitCount = 32;
    HBITMAP hbm = GpiCreateBitmap(hpsMemory, &bmih, 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE);
    GpiSetBitmap(hpsMemory, hbm);
    const RECTL rclBitmap{0, 0, 445, 245};
    WinFillRect(hpsMemory, &rclBitmap, CLR_YELLOW);

    HPS hps = GpiCreatePS(WindowHab(), WinOpenWindowDC(hwndClient), &sizl, PU_PELS | GPIA_ASSOC);
    const RECTL rclWhole{0, 0, cx, cy};
    // The device pixels a drawing into rcl sets, once through a fill and once through the blit.
    const auto pixels = [&](const std::function<void()>& draw) {
        WinFillRect(hps, &rclWhole, CLR_BLACK);
        draw();
        std::vector<ULONG> argb;
        LONG cxDevice = 0;
        LONG cyDevice = 0;
        EXPECT_TRUE(vtx::win::ReadSurfaceDevicePixels(hwndClient, &argb, &cxDevice, &cyDevice));
        return argb;
    };
    struct Case {
        RECTL rcl;
        bool fBitBlt;  // else WinDrawBitmap
    };
    std::vector<Case> aCases;
    for (LONG yTop = 31; yTop <= cy - 10; ++yTop) {
        const LONG b = yTop % 9;
        aCases.push_back({RECTL{cx - 148 + 15 * b, 30, cx - 138 + 15 * b, yTop}, false});
    }
    aCases.push_back({RECTL{cx - 150, 10, cx - 10, cy - 10}, true});
    aCases.push_back({RECTL{7, 3, 119, 77}, true});
    int cWrong = 0;
    std::string first;
    for (const Case& c : aCases) {
        const std::vector<ULONG> argbFill = pixels([&] { WinFillRect(hps, &c.rcl, CLR_YELLOW); });
        const std::vector<ULONG> argbBlit = pixels([&] {
            if (c.fBitBlt) {
                const POINTL aptl[4] = {{c.rcl.xLeft, c.rcl.yBottom}, {c.rcl.xRight, c.rcl.yTop}, {0, 0}, {405, 245}};
                GpiBitBlt(hps, hpsMemory, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
            } else {
                WinDrawBitmap(hps, hbm, nullptr, &c.rcl, 0, 0, DBM_STRETCH);
            }
        });
        if (argbFill != argbBlit) {
            const auto n = std::count_if(argbFill.begin(), argbFill.end(), [](ULONG rgb) { return rgb != 0; }) -
                std::count_if(argbBlit.begin(), argbBlit.end(), [](ULONG rgb) { return rgb != 0; });
            if (cWrong++ == 0) {
                first = std::to_string(c.rcl.xLeft) + "," + std::to_string(c.rcl.yBottom) + " to " +
                    std::to_string(c.rcl.xRight) + "," + std::to_string(c.rcl.yTop) + ": the fill sets " +
                    std::to_string(n) + " device pixels more";
            }
        }
    }
    EXPECT_EQ(cWrong, 0) << cWrong << " of " << aCases.size() << " stretched bitmaps off their pels' device pixels"
                         << " at ratio " << qGuiApp->devicePixelRatio() << ", the first " << first;
    GpiDestroyPS(hps);
    GpiSetBitmap(hpsMemory, NULLHANDLE);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(hpsMemory);
    DevCloseDC(hdcMemory);
    WinDestroyWindow(hwndFrame);
}
