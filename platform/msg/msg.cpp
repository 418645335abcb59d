// DosGetMessage over a text message file, and the note that a file of the current folder was passed over. Any
// thread; the note is kept under a lock of its own.
//
// The file is read line by line with a bounded line length, so a hostile file (huge lines, binary bytes, no
// line ends) costs at most one bounded buffer and never overflows the caller's. A line longer than kMaxLine bytes
// (without its line feed) never matches. Only a regular file is read, and none larger than 1 MiB.
//
// A bare name's file in the current folder that cannot be read as messages (a folder, a FIFO, a device, a file too
// large, one that does not read to its end, one without a single message line) would otherwise hide every text of
// the copy beside the program: it is passed over as a missing one is.
#include "platform/msg/msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr size_t kMaxLine = 4096;
constexpr off_t kMaxFileSize = 1024 * 1024;  // far beyond any message file; larger ones are refused

// Whether a file of the current folder was passed over and the code it gave, and whether that has been told (once
// a process). Under g_passedOverLock.
enum class PassedOver { Nothing, Pending, Told };
std::mutex g_passedOverLock;
PassedOver g_passedOver = PassedOver::Nothing;
APIRET g_rcPassedOver = NO_ERROR;

std::string ExecutableFolder()
{
    char szPath[PATH_MAX];
    ssize_t cch = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (cch <= 0) {
        return {};
    }
    szPath[cch] = '\0';
    std::string path(szPath);
    return path.substr(0, path.rfind('/'));
}

// A regular file of at most kMaxFileSize bytes, opened for reading; nullptr with *prc set otherwise. The open does
// not wait (a FIFO in the file's place would block it until some writer came), and only a regular file of bounded
// size is read, so /dev/zero or a pipe under the file's name can neither hang a report nor feed it forever.
FILE* OpenRegular(const std::string& path, APIRET* prc)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *prc = errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    struct stat st {};
    FILE* pFile = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize) {
        pFile = fdopen(fd, "rb");
    }
    if (pFile == nullptr) {
        close(fd);
        *prc = ERROR_MR_INV_MSGF_FORMAT;
    }
    return pFile;
}

// Reads one line up to its line feed (consumed, not kept), keeping at most kMaxLine bytes and a terminating NUL in
// achLine. False at the end of the file. *pfTooLong tells that bytes were dropped. Bytes are counted, not looked at:
// a NUL inside a line neither ends it nor makes the next line look like its tail.
bool ReadLine(FILE* pFile, char* achLine, size_t* pcch, bool* pfTooLong)
{
    size_t cch = 0;
    bool fAny = false;
    *pfTooLong = false;
    int ch;
    while ((ch = std::getc(pFile)) != EOF) {
        fAny = true;
        if (ch == '\n') {
            break;
        }
        if (cch < kMaxLine) {
            achLine[cch++] = static_cast<char>(ch);
        } else {
            *pfTooLong = true;
        }
    }
    achLine[cch] = '\0';
    *pcch = cch;
    return fAny;
}

// "VTX0022E: text" -> number 22 and the text after ": " (to the line's end, NULs included). False for comments and
// lines of other shapes.
bool ParseLine(const char* pchLine, size_t cch, ULONG* pulNumber, const char** ppchText)
{
    if (cch < 9 || std::memcmp(pchLine, "VTX", 3) != 0) {
        return false;
    }
    ULONG number = 0;
    for (size_t i = 3; i < 7; ++i) {
        if (pchLine[i] < '0' || pchLine[i] > '9') {
            return false;
        }
        number = number * 10 + static_cast<ULONG>(pchLine[i] - '0');
    }
    if ((pchLine[7] != 'E' && pchLine[7] != 'W' && pchLine[7] != 'I') || pchLine[8] != ':') {
        return false;
    }
    const char* pchText = pchLine + 9;
    if (cch > 9 && *pchText == ' ') {
        ++pchText;
    }
    *pulNumber = number;
    *ppchText = pchText;
    return true;
}

// Looks message ulMsgNumber up in an open file and closes it. *pfAnyMessage tells whether the file held a message
// line before the lookup ended.
APIRET LookUp(FILE* pFile, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PULONG pcbMsg, bool* pfAnyMessage)
{
    APIRET rc = ERROR_MR_MID_NOT_FOUND;
    char achLine[kMaxLine + 1];
    size_t cch = 0;
    bool fTooLong = false;
    *pfAnyMessage = false;
    while (ReadLine(pFile, achLine, &cch, &fTooLong)) {
        if (fTooLong) {
            continue;
        }
        while (cch > 0 && achLine[cch - 1] == '\r') {
            achLine[--cch] = '\0';
        }
        ULONG number = 0;
        const char* pchText = nullptr;
        if (!ParseLine(achLine, cch, &number, &pchText)) {
            continue;
        }
        *pfAnyMessage = true;
        if (number != ulMsgNumber) {
            continue;
        }
        std::string text = std::string(pchText, static_cast<size_t>(achLine + cch - pchText)) + "\r\n";
        ULONG cb = static_cast<ULONG>(text.size());
        rc = NO_ERROR;
        if (cb > cbBuf) {
            cb = cbBuf;
            rc = ERROR_MR_MSG_TOO_LONG;
        }
        std::memcpy(pBuf, text.data(), cb);
        *pcbMsg = cb;
        break;
    }
    // A file that does not read to its end holds no messages we can trust.
    if (rc == ERROR_MR_MID_NOT_FOUND && std::ferror(pFile)) {
        rc = ERROR_MR_INV_MSGF_FORMAT;
        *pfAnyMessage = false;
    }
    std::fclose(pFile);
    return rc;
}

// The lookup in the file at path: its code, and in *pfUsable whether the file is a message file at all, one that
// reads to its end with a message line in it (false also when there is no file).
APIRET LookUpIn(const std::string& path, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PULONG pcbMsg, bool* pfUsable)
{
    APIRET rc = NO_ERROR;
    *pfUsable = false;
    FILE* pFile = OpenRegular(path, &rc);
    if (pFile == nullptr) {
        return rc;
    }
    bool fAnyMessage = false;
    rc = LookUp(pFile, pBuf, cbBuf, ulMsgNumber, pcbMsg, &fAnyMessage);
    *pfUsable = fAnyMessage;
    return rc;
}

}  // namespace

// The name as given, when it names a folder; a bare name in the current folder, then beside the executable (the
// build), then in the data folder of an installed tree, where the executable lies in libexec/ and its files in
// share/voltrix/. The first usable file answers; a missing or unusable one is passed over, and when none is usable
// the code of the first that was there tells why.
APIRET DosGetMessage(PCSZ* /*pTable*/, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PCSZ pszFileName,
                     PULONG pcbMsg)
{
    if (cTable != 0 || pBuf == nullptr || pcbMsg == nullptr || pszFileName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *pcbMsg = 0;
    const std::string name(pszFileName);
    bool fUsable = false;
    const APIRET rcHere = LookUpIn(name, pBuf, cbBuf, ulMsgNumber, pcbMsg, &fUsable);
    if (fUsable || name.find('/') != std::string::npos) {
        return rcHere;
    }
    if (rcHere != ERROR_FILE_NOT_FOUND) {
        std::lock_guard guard(g_passedOverLock);
        if (g_passedOver == PassedOver::Nothing) {
            g_passedOver = PassedOver::Pending;
            g_rcPassedOver = rcHere;
        }
    }
    APIRET rcFirst = rcHere;
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        for (const char* pszBeside : {"/", "/../share/voltrix/"}) {
            const APIRET rc = LookUpIn(folder + pszBeside + name, pBuf, cbBuf, ulMsgNumber, pcbMsg, &fUsable);
            if (fUsable) {
                return rc;
            }
            *pcbMsg = 0;
            rcFirst = rcFirst == ERROR_FILE_NOT_FOUND ? rc : rcFirst;
        }
    }
    return rcFirst;
}

BOOL VtxMessageFilePassedOver(APIRET* prc)
{
    std::lock_guard guard(g_passedOverLock);
    if (g_passedOver != PassedOver::Pending) {
        return FALSE;
    }
    g_passedOver = PassedOver::Told;
    if (prc != nullptr) {
        *prc = g_rcPassedOver;
    }
    return TRUE;
}
