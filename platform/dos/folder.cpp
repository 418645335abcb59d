// DosCreateDir and DosSetCurrentDir: folders of the host's file system. Any thread; the current folder is the
// process's, so the main routine sets it before the other threads start.
#include "platform/dos/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

APIRET FromErrno(int iErr)
{
    switch (iErr) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    default: return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

APIRET DosCreateDir(PCSZ pszDirName, PVOID /*peaop2*/)
{
    if (pszDirName == nullptr || *pszDirName == '\0') {
        return ERROR_INVALID_NAME;
    }
    return mkdir(pszDirName, 0700) == 0 ? NO_ERROR : FromErrno(errno);
}

APIRET DosSetCurrentDir(PCSZ pszDir)
{
    if (pszDir == nullptr || *pszDir == '\0') {
        return ERROR_INVALID_NAME;
    }
    return chdir(pszDir) == 0 ? NO_ERROR : FromErrno(errno);
}
