// DosGetMessage over a text message file. Any thread.
//
// The file is read line by line with a bounded line length, so a hostile file (huge lines, binary bytes, no
// line ends) costs at most one bounded buffer and never overflows the caller's. A line longer than kMaxLine bytes
// (without its line feed) never matches. Only a regular file is read, and none larger than 1 MiB.
#include "platform/msg/msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxLine = 4096;
constexpr off_t kMaxFileSize = 1024 * 1024;  // far beyond any message file; larger ones are refused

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
        *prc = ERROR_FILE_NOT_FOUND;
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

// The name as given; a bare name that is not there at all is looked for in the executable's own folder (the
// build), then in the data folder of an installed tree, where the executable lies in libexec/ and its files in
// share/voltrix/.
FILE* OpenMessageFile(const std::string& name, APIRET* prc)
{
    FILE* pFile = OpenRegular(name, prc);
    if (pFile != nullptr || *prc != ERROR_FILE_NOT_FOUND || name.find('/') != std::string::npos) {
        return pFile;
    }
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        return nullptr;
    }
    for (const char* pszBeside : {"/", "/../share/voltrix/"}) {
        pFile = OpenRegular(folder + pszBeside + name, prc);
        if (pFile != nullptr || *prc != ERROR_FILE_NOT_FOUND) {
            break;
        }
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

}  // namespace

APIRET DosGetMessage(PCSZ* /*pTable*/, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PCSZ pszFileName,
                     PULONG pcbMsg)
{
    if (cTable != 0 || pBuf == nullptr || pcbMsg == nullptr || pszFileName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *pcbMsg = 0;
    APIRET rcOpen = NO_ERROR;
    FILE* pFile = OpenMessageFile(pszFileName, &rcOpen);
    if (pFile == nullptr) {
        return rcOpen;
    }
    APIRET rc = ERROR_MR_MID_NOT_FOUND;
    char achLine[kMaxLine + 1];
    size_t cch = 0;
    bool fTooLong = false;
    while (ReadLine(pFile, achLine, &cch, &fTooLong)) {
        if (fTooLong) {
            continue;
        }
        while (cch > 0 && achLine[cch - 1] == '\r') {
            achLine[--cch] = '\0';
        }
        ULONG number = 0;
        const char* pchText = nullptr;
        if (!ParseLine(achLine, cch, &number, &pchText) || number != ulMsgNumber) {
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
    }
    std::fclose(pFile);
    return rc;
}
