// Threads: DosCreateThread, DosKillThread, DosWaitThread, DosExit, DosSleep, VtxNameThread, and the cooperative
// kill that the layer's blocking calls honour. Any thread.
//
// Each thread started here runs on a host thread with a record in the table; the record outlives the thread
// until DosWaitThread collects it. A kill only sets the record's flag and calls the waker of the blocking call
// the thread sits in, so DosKillThread never waits and no host thread is cancelled.
#include "platform/dos/dos.h"
#include "platform/dos/threadctl.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 294;
// Host threads need far more stack than the small sizes the program asks for (drawing and the host's
// libraries run on them); the asked size only ever raises this floor.
constexpr size_t kMinStack = 1024 * 1024;

struct ThreadRecord {
    std::atomic<bool> fKill{false};
    std::mutex lock;  // guards wake, done
    std::condition_variable cvDone;
    vtx::dos::KillWaker::Wake wake;
    bool done = false;
    PFNTHREAD pfn = nullptr;
    ULONG ulParam = 0;
};

std::mutex g_tableLock;
std::map<TID, std::shared_ptr<ThreadRecord>>& Table()
{
    static std::map<TID, std::shared_ptr<ThreadRecord>> table;
    return table;
}
TID g_nextTid = 2;  // thread 1 is the process's first thread, which has no record

thread_local std::shared_ptr<ThreadRecord> t_self;

std::shared_ptr<ThreadRecord> Find(TID tid)
{
    std::lock_guard guard(g_tableLock);
    auto it = Table().find(tid);
    return it == Table().end() ? nullptr : it->second;
}

// Marks the record done however the thread ends: by returning or through DosExit(EXIT_THREAD), whose
// unwinding runs this destructor.
struct DoneMarker {
    ThreadRecord* pRec;
    ~DoneMarker()
    {
        std::lock_guard guard(pRec->lock);
        pRec->done = true;
        pRec->wake = nullptr;
        pRec->cvDone.notify_all();
    }
};

void* Trampoline(void* pv)
{
    auto* pHold = static_cast<std::shared_ptr<ThreadRecord>*>(pv);
    t_self = std::move(*pHold);
    delete pHold;
    DoneMarker marker{t_self.get()};
    t_self->pfn(t_self->ulParam);
    return nullptr;
}

}  // namespace

namespace vtx::dos {

bool KillPending()
{
    return t_self && t_self->fKill.load();
}

namespace {
std::atomic<void (*)()> g_pfnBeforeBlock{nullptr};
std::atomic<void (*)()> g_pfnAfterBlock{nullptr};
// Blocking calls of the calling thread under way: one may wait inside another (a send served while a queue waits).
thread_local int t_cBlocking = 0;
}  // namespace

void SetAfterBlockHook(void (*pfn)())
{
    g_pfnAfterBlock = pfn;
}

void AfterBlock()
{
    if (auto pfn = g_pfnAfterBlock.load()) {
        pfn();
    }
}

void SetBeforeBlockHook(void (*pfn)())
{
    g_pfnBeforeBlock = pfn;
}

void BeforeBlock()
{
    if (auto pfn = g_pfnBeforeBlock.load()) {
        pfn();
    }
}

KillWaker::KillWaker(std::function<void()> wake)
    : KillWaker(std::make_shared<const std::function<void()>>(std::move(wake)))
{
}

KillWaker::KillWaker(Wake wake)
{
    ++t_cBlocking;
    BeforeBlock();
    if (t_self) {
        std::lock_guard guard(t_self->lock);
        t_self->wake = std::move(wake);
    }
}

KillWaker::~KillWaker()
{
    if (t_self) {
        std::lock_guard guard(t_self->lock);
        t_self->wake = nullptr;
    }
    if (--t_cBlocking == 0) {
        AfterBlock();
    }
}

}  // namespace vtx::dos

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG ulParam, ULONG /*flag*/, ULONG cbStack)
{
    if (ptid == nullptr || pfn == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto rec = std::make_shared<ThreadRecord>();
    rec->pfn = pfn;
    rec->ulParam = ulParam;
    TID tid;
    {
        std::lock_guard guard(g_tableLock);
        tid = g_nextTid++;
        Table()[tid] = rec;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, std::max<size_t>(cbStack, kMinStack));
    pthread_t thread;
    auto* pHold = new std::shared_ptr<ThreadRecord>(rec);
    int rc = pthread_create(&thread, &attr, Trampoline, pHold);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete pHold;
        std::lock_guard guard(g_tableLock);
        Table().erase(tid);
        return ERROR_TOO_MANY_HANDLES;
    }
    *ptid = tid;
    return NO_ERROR;
}

APIRET DosKillThread(TID tid)
{
    auto rec = Find(tid);
    if (!rec) {
        return ERROR_INVALID_THREADID;
    }
    vtx::dos::KillWaker::Wake wake;
    {
        std::lock_guard guard(rec->lock);
        rec->fKill.store(true);
        wake = rec->wake;
    }
    if (wake && *wake) {
        (*wake)();
    }
    return NO_ERROR;
}

APIRET DosWaitThread(TID* ptid, ULONG option)
{
    if (ptid == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto rec = Find(*ptid);
    if (!rec) {
        return ERROR_INVALID_THREADID;
    }
    {
        std::unique_lock guard(rec->lock);
        if (option == DCWW_NOWAIT && !rec->done) {
            return ERROR_THREAD_NOT_TERMINATED;
        }
        if (!rec->done) {
            guard.unlock();
            vtx::dos::BeforeBlock();
            guard.lock();
        }
        if (!rec->done) {
            rec->cvDone.wait(guard, [&] { return rec->done; });
            guard.unlock();
            vtx::dos::AfterBlock();
        }
    }
    std::lock_guard guard(g_tableLock);
    Table().erase(*ptid);
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result)
{
    if (action == EXIT_THREAD && t_self) {
        pthread_exit(nullptr);
    }
    // The process ends at once, whatever threads still run: no destructors run under them.
    std::fflush(nullptr);
    _exit(static_cast<int>(result));
}

APIRET VtxNameThread(PCSZ pszName)
{
    if (pszName == nullptr || *pszName == '\0') {
        return ERROR_INVALID_PARAMETER;
    }
    char achName[16] = {};
    std::strncpy(achName, pszName, sizeof achName - 1);
    return pthread_setname_np(pthread_self(), achName) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosSleep(ULONG ms)
{
    if (!t_self) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return NO_ERROR;
    }
    // A private lock and condition, so a kill wakes exactly this sleep.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    vtx::dos::KillWaker waker([state] {
        std::lock_guard guard(state->first);
        state->second.notify_all();
    });
    std::unique_lock guard(state->first);
    bool killed = state->second.wait_for(guard, std::chrono::milliseconds(ms), [] { return vtx::dos::KillPending(); });
    return killed ? ERROR_INTERRUPT : NO_ERROR;
}
