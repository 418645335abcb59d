// DosAllocMem and DosFreeMem: committed, zero-filled blocks from the host heap. Any thread.
//
// The layer remembers every block it gave out, so freeing an address it never gave (or freeing twice) is an
// error code instead of heap corruption.
#include "platform/dos/dos.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

constexpr APIRET ERROR_INVALID_ADDRESS = 487;

std::mutex g_lock;
std::unordered_set<void*>& Blocks()
{
    static std::unordered_set<void*> blocks;
    return blocks;
}

}  // namespace

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag)
{
    if (ppb == nullptr || cb == 0 || (flag & (PAG_READ | PAG_WRITE)) == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    void* pb = std::calloc(1, cb);
    if (pb == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::lock_guard guard(g_lock);
    Blocks().insert(pb);
    *ppb = pb;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb)
{
    {
        std::lock_guard guard(g_lock);
        if (Blocks().erase(pb) == 0) {
            return ERROR_INVALID_ADDRESS;
        }
    }
    std::free(pb);
    return NO_ERROR;
}
