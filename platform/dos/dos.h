// Control-program services: memory blocks, threads, event semaphores, priorities, sleep, beep, folders and process
// exit.
//
// Callable from any thread. Threads are host threads with a record in the layer's thread table; ending one is
// cooperative (DosKillThread makes its blocking calls in this group return at once) and never cancels a host
// thread. Named event semaphores are reserved per user and machine by locked files, so a second copy of the
// program is refused the name while the first runs, and a lock left by a crash dies with its process.
#pragma once

#include "platform/types.h"

// Memory: committed, zero-filled blocks.
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_COMMIT = 0x0010;

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);

// Threads.
using PFNTHREAD = void (*)(ULONG ulParam);
inline constexpr ULONG CREATE_READY = 0;
inline constexpr ULONG STACK_COMMITTED = 2;
inline constexpr ULONG DCWW_WAIT = 0;
inline constexpr ULONG DCWW_NOWAIT = 1;
inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG ulParam, ULONG flag, ULONG cbStack);
// Asks the thread to end: its blocking calls in this layer return at once from now on. Never waits.
APIRET DosKillThread(TID tid);
// Waits for the thread to end (DCWW_WAIT) or tells whether it has (DCWW_NOWAIT).
APIRET DosWaitThread(TID* ptid, ULONG option);
// Names the calling thread after its job, as top -H and a debugger show it (the host keeps 15 characters).
APIRET VtxNameThread(PCSZ pszName);
// EXIT_THREAD ends the calling thread; EXIT_PROCESS ends the process at once with the given result code.
[[noreturn]] void DosExit(ULONG action, ULONG result);

// Event semaphores. Names have the form "\SEM32\NAME"; a null name gives a private semaphore.
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;
inline constexpr ULONG DC_SEM_SHARED = 1;

APIRET DosCreateEventSem(PCSZ pszName, HEV* phev, ULONG flAttr, BOOL fState);
APIRET DosCloseEventSem(HEV hev);
APIRET DosPostEventSem(HEV hev);
APIRET DosResetEventSem(HEV hev, PULONG pulPostCt);
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout);

// Priorities: classes map onto host niceness only, never a real-time class.
inline constexpr ULONG PRTYS_PROCESS = 0;
inline constexpr ULONG PRTYS_PROCESSTREE = 1;
inline constexpr ULONG PRTYS_THREAD = 2;
inline constexpr ULONG PRTYC_NOCHANGE = 0;
inline constexpr ULONG PRTYC_IDLETIME = 1;
inline constexpr ULONG PRTYC_REGULAR = 2;
inline constexpr ULONG PRTYC_TIMECRITICAL = 3;
inline constexpr ULONG PRTYC_FOREGROUNDSERVER = 4;

APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG pid);

// Sleeps ms milliseconds; returns early with ERROR_INTERRUPT when the thread is killed.
APIRET DosSleep(ULONG ms);

// Folders. DosCreateDir makes one folder, the user's own (no one else may read it): ERROR_PATH_NOT_FOUND when its
// parent is missing, ERROR_ACCESS_DENIED when it exists already or may not be made. DosSetCurrentDir makes a
// folder the process's current one; the extended attributes of DosCreateDir are not kept (pass nullptr).
APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2);
APIRET DosSetCurrentDir(PCSZ pszDir);

// A short tone through the sound server; silent without one. Returns after at most its duration.
APIRET DosBeep(ULONG freq, ULONG dur);
