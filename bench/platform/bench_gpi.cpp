// Benchmark of the drawing path the scope renderer uses: a worker thread erases a 220-point trace, draws 18 grid
// lines and a new 220-point trace through its own presentation space into a 512 x 384 window surface, while the
// window thread sits in its message loop. Prints the median and 99th percentile time until the change is on
// the surface, and how long until the host has painted it.
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

MRESULT BenchProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

double Percentile(std::vector<double> v, double p)
{
    // Sorts the by-value copy, so the caller's vector keeps its pass order.
    std::sort(v.begin(), v.end());
    // The vector must hold at least one value. The index is cut to a whole number: for 2000
    // values, 0.5 gives 999.5 and so element 999, and 0.99 gives element 1979.
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main()
{
    // A platform chosen by the caller is kept; otherwise Qt's offscreen plugin lets the benchmark
    // run without a display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BENCH", BenchProc, CS_SIZEREDRAW, 0);
    ULONG fl = FCF_NOBYTEALIGN | FCF_TASKLIST;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "BENCH", "", 0, NULLHANDLE, 1, &hwndClient);
    // The size must match cx and cy in the worker, from which the grid is computed.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW);

    constexpr int kPasses = 2000;
    std::vector<double> surfaceUs;
    std::vector<double> screenUs;
    std::atomic<bool> fDone{false};
    // The worker captures by reference, so the two result vectors belong to it alone until the
    // join.
    std::thread worker([&] {
        HAB habWorker = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(habWorker, 0);
        HDC hdc = WinOpenWindowDC(hwndClient);
        SIZEL sizl{0, 0};
        HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIA_ASSOC);
        // All points start at zero, so the first pass erases a trace collapsed at the origin.
        std::vector<POINTL> prev(220);
        std::vector<POINTL> trace(220);
        const LONG cx = 512;
        const LONG cy = 384;
        const LONG xRight = cx - 10;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < 220; ++i) {
                // x runs from 8 to 446 and y stays within 42 to 342, inside the surface; adding
                // the pass shifts the wave, so each trace differs from the one it replaces.
                trace[static_cast<size_t>(i)] = POINTL{8 + i * 2,
                                                       static_cast<LONG>(192 + 150 * std::sin((i + pass) * 0.1))};
            }
            // Read before the first draw call, so a paint that arrives during the drawing also
            // ends the wait below.
            const ULONG cUpdates = vtx::win::ScreenUpdates(hwndClient);
            const auto t0 = Clock::now();
            GpiSetColor(hps, CLR_BLACK);
            GpiMove(hps, &prev[0]);
            GpiPolyLine(hps, 220, prev.data());
            GpiSetColor(hps, CLR_RED);
            for (LONG i = 1; i <= 8; ++i) {
                POINTL a{8, (cy / 8) * i + 1};
                POINTL b{xRight, (cy / 8) * i + 1};
                GpiMove(hps, &a);
                GpiLine(hps, &b);
            }
            for (LONG i = 1; i <= 10; ++i) {
                // With xRight at 502 the step is 50, which puts the ten vertical lines at x = 56
                // to 506.
                POINTL a{(xRight / 10) * i + 6, 8};
                POINTL b{(xRight / 10) * i + 6, cy - 8};
                GpiMove(hps, &a);
                GpiLine(hps, &b);
            }
            GpiSetColor(hps, CLR_YELLOW);
            GpiMove(hps, &trace[0]);
            GpiPolyLine(hps, 220, trace.data());
            const auto t1 = Clock::now();
            surfaceUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            // The host's paint, which the window thread runs from its message loop.
            while (vtx::win::ScreenUpdates(hwndClient) == cUpdates &&
                   Clock::now() - t1 < std::chrono::milliseconds(200)) {
                std::this_thread::yield();
            }
            // Counted from t0, so it includes the drawing. A pass without a paint gives up after
            // 200 ms and is still recorded, which raises the upper percentiles.
            screenUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            prev = trace;
            // The pause lies outside both timings.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        fDone = true;
        // Ends the message loop in main, and only once the worker has finished drawing.
        WinPostMsg(hwndClient, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(habWorker);
    });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }
    // The results may be read and the window destroyed only after the worker has gone.
    worker.join();
    std::printf("bench_gpi: trace erase + 18 grid lines + 220-point trace into a 512 x 384 surface, %d passes\n",
                kPasses);
    std::printf("  on the surface:  median %.1f us, 99th percentile %.1f us (target: median under 1 ms)\n",
                Percentile(surfaceUs, 0.5), Percentile(surfaceUs, 0.99));
    std::printf("  painted by host: median %.1f us, 99th percentile %.1f us\n", Percentile(screenUs, 0.5),
                Percentile(screenUs, 0.99));
    WinDestroyWindow(hwndFrame);
    return 0;
}
