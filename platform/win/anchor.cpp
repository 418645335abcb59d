// Anchor blocks: WinInitialize, WinTerminate, and the per-thread records every other file of the group finds
// through ThisThread(). Any thread.
//
// The first thread to call WinInitialize becomes the window thread: it creates the Qt application, which then
// lives until the process ends (worker threads may still draw text with Qt's fonts after the window thread has
// terminated its anchor block, so the application is never torn down under them).
#include "platform/dos/threadctl.h"
#include "platform/win/accessible.h"
#include "platform/win/errorinfo.h"
#include "platform/win/winstate.h"

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <atomic>
#include <cstdlib>

namespace vtx::win {

namespace {

std::mutex g_anchorLock;
std::shared_ptr<ThreadQueue> g_windowThread;  // g_anchorLock
std::map<HAB, std::shared_ptr<ThreadQueue>>& Anchors()
{
    static std::map<HAB, std::shared_ptr<ThreadQueue>> anchors;
    return anchors;
}
std::atomic<ULONG> g_nextAnchor{0x0100};
QApplication* g_app = nullptr;  // window thread; never deleted, see above
std::atomic<QAbstractEventDispatcher*> g_dispatcher{nullptr};

thread_local std::shared_ptr<ThreadQueue> t_self;

void StartQt()
{
    // The program places its own windows, which Wayland does not allow: run on XWayland there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The command line the main routine handed over: the toolkit takes its own options (-style, -display, ...).
    char** argv = ToolkitArgv();
    g_app = new QApplication(ToolkitArgc(), argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallAccessibility();
    FollowScreenScales();
    g_dispatcher = QAbstractEventDispatcher::instance();
}

}  // namespace

std::shared_ptr<ThreadQueue> ThisThread()
{
    if (!t_self) {
        t_self = std::make_shared<ThreadQueue>();
        t_self->thread = std::this_thread::get_id();
        t_self->wakeForKill =
            std::make_shared<const std::function<void()>>([weak = std::weak_ptr<ThreadQueue>(t_self)] {
                if (auto q = weak.lock()) {
                    std::lock_guard guard(q->lock);
                    q->cv.notify_all();
                }
            });
    }
    return t_self;
}

std::shared_ptr<ThreadQueue> WindowThread()
{
    std::lock_guard guard(g_anchorLock);
    return g_windowThread;
}

bool OnWindowThread()
{
    return t_self && t_self->fWindowThread;
}

HAB CurrentAnchor()
{
    return t_self ? t_self->hab : NULLHANDLE;
}

void Wake(ThreadQueue& q)
{
    q.cv.notify_all();
    if (q.fWindowThread) {
        // Thread-safe by Qt's contract; a wake before the dispatcher sleeps is kept until it looks.
        if (QAbstractEventDispatcher* pDispatcher = g_dispatcher.load()) {
            pDispatcher->wakeUp();
        }
    }
}

}  // namespace vtx::win

using namespace vtx::win;

HAB WinInitialize(ULONG /*flOptions*/)
{
    auto self = ThisThread();
    if (self->hab != NULLHANDLE) {
        return self->hab;
    }
    std::lock_guard guard(g_anchorLock);
    if (!g_windowThread) {
        StartQt();
        vtx::dos::SetBeforeBlockHook(PublishSurfaceChanges);
        vtx::dos::SetAfterBlockHook(ResumeDrawing);
        self->fWindowThread = true;
        g_windowThread = self;
        RegisterSystemClasses();
    }
    self->hab = g_nextAnchor++;
    Anchors()[self->hab] = self;
    return self->hab;
}

BOOL WinTerminate(HAB hab)
{
    auto self = ThisThread();
    if (hab == NULLHANDLE || hab != self->hab) {
        SetLastError(hab, PMERR_INVALID_HAB, "The anchor block is not the calling thread's.");
        return FALSE;
    }
    if (self->hmq != NULLHANDLE) {
        WinDestroyMsgQueue(self->hmq);
    }
    std::lock_guard guard(g_anchorLock);
    Anchors().erase(hab);
    self->hab = NULLHANDLE;
    return TRUE;
}
