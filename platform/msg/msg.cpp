// DosGetMessage over a text message file. Any thread.
//
// The file is read line by line with a bounded line length, so a hostile file (huge lines, binary bytes, no
// line ends) costs at most one bounded buffer and never overflows the caller's.
#include "platform/msg/msg.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMaxLine = 4096;  // longer lines are read in pieces and never match a message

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

// The current folder first, then the executable's own folder (the build), then the data folder of an installed
// tree, where the executable lies in libexec/ and its files in share/voltrix/.
FILE* OpenMessageFile(const std::string& name)
{
    FILE* pFile = std::fopen(name.c_str(), "rb");
    if (pFile != nullptr || name.find('/') != std::string::npos) {
        return pFile;
    }
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        return nullptr;
    }
    for (const char* pszBeside : {"/", "/../share/voltrix/"}) {
        pFile = std::fopen((folder + pszBeside + name).c_str(), "rb");
        if (pFile != nullptr) {
            break;
        }
    }
    return pFile;
}

// "VTX0022E: text" -> number 22 and the text after ": ". False for comments and lines of other shapes.
bool ParseLine(const char* pszLine, ULONG* pulNumber, const char** ppszText)
{
    if (std::strncmp(pszLine, "VTX", 3) != 0) {
        return false;
    }
    ULONG number = 0;
    for (int i = 3; i < 7; ++i) {
        if (pszLine[i] < '0' || pszLine[i] > '9') {
            return false;
        }
        number = number * 10 + static_cast<ULONG>(pszLine[i] - '0');
    }
    if (std::strchr("EWI", pszLine[7]) == nullptr || pszLine[7] == '\0' || pszLine[8] != ':') {
        return false;
    }
    const char* pszText = pszLine + 9;
    if (*pszText == ' ') {
        ++pszText;
    }
    *pulNumber = number;
    *ppszText = pszText;
    return true;
}

}  // namespace

APIRET DosGetMessage(PCSZ* /*pTable*/, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PCSZ pszFileName, PULONG pcbMsg)
{
    if (cTable != 0 || pBuf == nullptr || pcbMsg == nullptr || pszFileName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *pcbMsg = 0;
    FILE* pFile = OpenMessageFile(pszFileName);
    if (pFile == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    APIRET rc = ERROR_MR_MID_NOT_FOUND;
    char szLine[kMaxLine + 1];
    bool fLineStart = true;
    while (std::fgets(szLine, sizeof szLine, pFile) != nullptr) {
        size_t cch = std::strlen(szLine);
        bool fWhole = (cch > 0 && szLine[cch - 1] == '\n') || std::feof(pFile);
        bool fAtStart = fLineStart;
        fLineStart = fWhole;
        if (!fAtStart || !fWhole) {
            continue;  // the tail of an overlong line, or an overlong line itself
        }
        while (cch > 0 && (szLine[cch - 1] == '\n' || szLine[cch - 1] == '\r')) {
            szLine[--cch] = '\0';
        }
        ULONG number = 0;
        const char* pszText = nullptr;
        if (!ParseLine(szLine, &number, &pszText) || number != ulMsgNumber) {
            continue;
        }
        std::string text = std::string(pszText) + "\r\n";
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
    std::fclose(pFile);
    return rc;
}
