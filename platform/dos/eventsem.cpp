// Event semaphores: DosCreateEventSem, DosCloseEventSem, DosPostEventSem, DosResetEventSem, DosWaitEventSem.
// Any thread.
//
// A semaphore counts posts until it is reset; posts that arrive before a reset wake a waiter once. A name
// "\SEM32\X" is reserved for this user on this machine by a locked file: the lock belongs to the open file, so
// a second creation fails while the first is open, in this process or another, and a crashed process leaves
// no lock behind. Handles are never reused, so a wait on a closed handle fails at once.
#include "platform/dos/dos.h"
#include "platform/dos/threadctl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct EventSem {
    std::mutex lock;
    std::condition_variable cv;
    ULONG cPosts = 0;
    bool fClosed = false;
    int fdName = -1;  // the locked file that reserves the name, or -1
    // A kill of a waiting thread wakes it through this, made with the semaphore and set before anyone can find
    // it. It holds the semaphore weakly: the kill may call it after the wait has ended and the semaphore is gone.
    vtx::dos::KillWaker::Wake wakeForKill;
};

std::mutex g_tableLock;
std::map<HEV, std::shared_ptr<EventSem>>& Table()
{
    static std::map<HEV, std::shared_ptr<EventSem>> table;
    return table;
}
HEV g_nextHev = 1;

std::shared_ptr<EventSem> Find(HEV hev)
{
    std::lock_guard guard(g_tableLock);
    auto it = Table().find(hev);
    return it == Table().end() ? nullptr : it->second;
}

// A folder only this user can write: $XDG_RUNTIME_DIR when it is such, else one of our own under /tmp.
bool IsPrivateDir(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

std::string LockFolder()
{
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (pszRuntime != nullptr && *pszRuntime == '/' && IsPrivateDir(pszRuntime)) {
        return pszRuntime;
    }
    std::string dir = "/tmp/voltrix-" + std::to_string(geteuid());
    mkdir(dir.c_str(), 0700);
    return IsPrivateDir(dir) ? dir : std::string();
}

// "\SEM32\VTXDisplay" becomes "VTXDisplay"; the name must stay one plain file name.
bool NameToFile(PCSZ pszName, std::string* pFile)
{
    static constexpr char kPrefix[] = "\\SEM32\\";
    std::string name(pszName);
    if (name.size() <= sizeof kPrefix - 1 || name.size() > 255) {
        return false;
    }
    for (size_t i = 0; i < sizeof kPrefix - 1; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != kPrefix[i]) {
            return false;
        }
    }
    std::string file = "voltrix-sem-";
    for (char ch : name.substr(sizeof kPrefix - 1)) {
        file += (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-') ? ch : '_';
    }
    *pFile = file + ".lock";
    return true;
}

APIRET ReserveName(PCSZ pszName, int* pfd)
{
    std::string file;
    if (!NameToFile(pszName, &file)) {
        return ERROR_INVALID_NAME;
    }
    std::string dir = LockFolder();
    if (dir.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    int fd = open((dir + "/" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return ERROR_DUPLICATE_NAME;
    }
    *pfd = fd;
    return NO_ERROR;
}

}  // namespace

APIRET DosCreateEventSem(PCSZ pszName, HEV* phev, ULONG /*flAttr*/, BOOL fState)
{
    if (phev == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto sem = std::make_shared<EventSem>();
    if (pszName != nullptr) {
        APIRET rc = ReserveName(pszName, &sem->fdName);
        if (rc != NO_ERROR) {
            return rc;
        }
    }
    sem->cPosts = fState ? 1 : 0;
    sem->wakeForKill = std::make_shared<const std::function<void()>>([weak = std::weak_ptr<EventSem>(sem)] {
        if (auto semAlive = weak.lock()) {
            std::lock_guard guard(semAlive->lock);
            semAlive->cv.notify_all();
        }
    });
    std::lock_guard guard(g_tableLock);
    *phev = g_nextHev++;
    Table()[*phev] = std::move(sem);
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV hev)
{
    std::shared_ptr<EventSem> sem;
    {
        std::lock_guard guard(g_tableLock);
        auto it = Table().find(hev);
        if (it == Table().end()) {
            return ERROR_INVALID_HANDLE;
        }
        sem = std::move(it->second);
        Table().erase(it);
    }
    std::lock_guard guard(sem->lock);
    sem->fClosed = true;
    if (sem->fdName >= 0) {
        close(sem->fdName);  // releases the name
        sem->fdName = -1;
    }
    sem->cv.notify_all();
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev)
{
    auto sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    bool fWasPosted = false;
    {
        std::lock_guard guard(sem->lock);
        if (sem->fClosed) {
            return ERROR_INVALID_HANDLE;
        }
        fWasPosted = sem->cPosts > 0;
        if (sem->cPosts < 0xFFFF) {
            ++sem->cPosts;
        }
    }
    // Woken after the lock is free: a waiter woken while the poster still holds it would at once sleep again
    // on the lock, a second wake-up of the renderer for every post.
    sem->cv.notify_all();
    return fWasPosted ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, PULONG pulPostCt)
{
    auto sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard guard(sem->lock);
    if (sem->fClosed) {
        return ERROR_INVALID_HANDLE;
    }
    if (pulPostCt != nullptr) {
        *pulPostCt = sem->cPosts;
    }
    if (sem->cPosts == 0) {
        return ERROR_ALREADY_RESET;
    }
    sem->cPosts = 0;
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout)
{
    auto sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    vtx::dos::KillWaker waker(sem->wakeForKill);
    std::unique_lock guard(sem->lock);
    auto ready = [&] { return sem->cPosts > 0 || sem->fClosed || vtx::dos::KillPending(); };
    if (ulTimeout == SEM_INDEFINITE_WAIT) {
        sem->cv.wait(guard, ready);
    } else if (!sem->cv.wait_for(guard, std::chrono::milliseconds(ulTimeout), ready)) {
        return ERROR_TIMEOUT;
    }
    if (sem->fClosed) {
        return ERROR_INVALID_HANDLE;
    }
    if (sem->cPosts == 0) {
        return ERROR_INTERRUPT;
    }
    return NO_ERROR;
}
