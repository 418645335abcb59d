// ReportError and ShowMciError: every failure the program notices ends here. Window thread.
//
// Each report works in its own buffers, its time stamp and lookup result included; AppState.szTime,
// AppState.szDate and ulLastRc only receive copies, so two reports at once never mix their lines. A report made
// before AppState exists (its own allocation failed) has no owner window. A line for the log reaches Voltrix.LOG
// whole or not at all.
#include "core/Report.h"

#include "core/AppState.h"
#include "platform/dos/dos.h"
#include "platform/mci/mci.h"
#include "platform/msg/msg.h"
#include "platform/win/win.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr char szMessageFile[] = "Voltrix.MSG";
constexpr char szLogFile[] = "Voltrix.LOG";
constexpr char szErrorTitle[] = "Fehlermeldung";
constexpr char szInfoTitle[] = "Information";
constexpr ULONG idMessageBox = 1006;
constexpr size_t cbText = 80;
constexpr size_t cbLine = 96;
constexpr size_t colLineBreak = 32;  // the blank before the text: a box shows the text on a second line
constexpr USHORT usMsgMessageFilePassedOver = 33;  // "Voltrix.MSG in this folder is unusable; skipped."

void StampTime(char* pszTime, char* pszDate)
{
    std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    std::strftime(pszTime, 9, "%H:%M:%S", &tmNow);
    std::strftime(pszDate, 9, "%m/%d/%y", &tmNow);
}

// Appends the line and its line feed to the log in one write, or leaves the log as it was: a log that was not
// there is made only to hold the line, so a disk without room for it leaves no empty file, and a line written only
// in part is taken off again. Only a regular file is written to; the open does not wait (a FIFO in the log's place
// without a reader would hold the report for ever). A line that cannot be written is dropped.
void AppendLogLine(const char* pszLine)
{
    char achLine[cbLine + 1];
    const int cch = std::snprintf(achLine, sizeof achLine, "%s\n", pszLine);
    if (cch <= 0) {
        return;
    }
    const size_t cb = std::min(static_cast<size_t>(cch), sizeof achLine - 1);
    bool fMade = true;
    int fd = open(szLogFile, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        fMade = false;
        fd = open(szLogFile, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t n = write(fd, achLine + cbDone, cb - cbDone);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        cbDone += static_cast<size_t>(n);
    }
    if (cbDone < cb) {
        if (fMade) {
            unlink(szLogFile);
        } else if (cbDone > 0) {
            (void)!ftruncate(fd, st.st_size);
        }
    }
    close(fd);
}

}  // namespace

void ReportError(ULONG ulRc, USHORT usMsgNumber, BOOL fBox, BOOL fError)
{
    // The line is made from this report's own stamp and lookup result; the shared copies are only told them.
    char szTime[9];
    char szDate[9];
    const char* pszTime = szTime;
    const char* pszDate = szDate;
    StampTime(szTime, szDate);
    if (pAppState != nullptr) {
        std::memcpy(pAppState->szTime, szTime, sizeof szTime);
        std::memcpy(pAppState->szDate, szDate, sizeof szDate);
    }

    // With no code of its own, an error report tells the window system's last error and its text.
    PERRINFO pErrInfo = nullptr;
    const char* pszPmText = nullptr;
    ULONG ulPmData = 0;
    if (fError && ulRc == 0) {
        ulRc = WinGetLastError(hab);
        pErrInfo = WinGetErrorInfo(hab);
        if (pErrInfo != nullptr) {
            const char* pbInfo = reinterpret_cast<const char*>(pErrInfo);
            ULONG offText = 0;
            std::memcpy(&offText, pbInfo + pErrInfo->offaoffszMsg, sizeof offText);
            std::memcpy(&ulPmData, pbInfo + pErrInfo->offBinaryData, sizeof ulPmData);
            pszPmText = pbInfo + offText;
        }
    }

    HWND hwndOwner = (pAppState != nullptr && pAppState->hwndFrame != NULLHANDLE) ? pAppState->hwndFrame : HWND_DESKTOP;

    char achText[cbText];
    ULONG cbMsg = 0;
    const ULONG ulMsgRc = DosGetMessage(nullptr, 0, achText, cbText, usMsgNumber, szMessageFile, &cbMsg);
    // A message file of the start folder that was no message file was passed over for the program's own: the log
    // says so, once a run, with the code that file gave.
    APIRET rcPassedOver = NO_ERROR;
    if (ulMsgRc == NO_ERROR && VtxMessageFilePassedOver(&rcPassedOver)) {
        ReportError(rcPassedOver, usMsgMessageFilePassedOver, FALSE, FALSE);
    }
    ulLastRc = ulMsgRc;
    char szLine[cbLine];
    if (ulMsgRc != NO_ERROR) {
        DosBeep(2000, 64);
        DosBeep(500, 64);
        std::snprintf(szLine, sizeof szLine, "DosGetMsg RC=%lu", static_cast<unsigned long>(ulMsgRc));
        WinMessageBox(HWND_DESKTOP, hwndOwner, szLine, szErrorTitle, idMessageBox, MB_OK | MB_ERROR | MB_MOVEABLE);
    } else {
        // The text without its CR LF. A message with no text (nothing but blanks before its end or a NUL) is
        // shown by its number, never as an empty box or line.
        char szText[cbText + 1];
        size_t cchText = cbMsg >= 2 ? cbMsg - 2 : 0;
        std::memcpy(szText, achText, cchText);
        szText[cchText] = '\0';
        if (szText[std::strspn(szText, " \t\r\n")] == '\0') {
            std::snprintf(szText, sizeof szText, "Message %u: no text", static_cast<unsigned>(usMsgNumber));
        }
        if (pszPmText != nullptr) {
            std::snprintf(szLine, sizeof szLine, "%8.8s %8.8s RC=0x%04X      %-50.50s", pszDate, pszTime, ulPmData,
                          pszPmText);
        } else if (ulRc != 0) {
            std::snprintf(szLine, sizeof szLine, "%8.8s %8.8s RC=0x%08X  %-50.50s", pszDate, pszTime, ulRc, szText);
        } else {
            std::snprintf(szLine, sizeof szLine, "%8.8s %8.8s                %-50.50s", pszDate, pszTime, szText);
        }

        if (!fBox) {
            DosBeep(2000, 64);
            DosBeep(5000, 64);
            AppendLogLine(szLine);
        } else {
            if (std::strlen(szLine) > colLineBreak) {
                szLine[colLineBreak] = '\n';
            }
            WinMessageBox(HWND_DESKTOP, hwndOwner, szLine, fError ? szErrorTitle : szInfoTitle, idMessageBox,
                          MB_OK | (fError ? MB_ERROR : MB_INFORMATION) | MB_MOVEABLE);
        }
    }

    if (pErrInfo != nullptr) {
        WinFreeErrorInfo(pErrInfo);
    }
}

void ShowMciError(ULONG ulError)
{
    char szError[128];
    if (mciGetErrorString(ulError, szError, sizeof szError) == MCIERR_SUCCESS) {
        HWND hwndOwner = pAppState != nullptr ? pAppState->hwndFrame : NULLHANDLE;
        WinMessageBox(HWND_DESKTOP, hwndOwner, szError, szErrorTitle, idMessageBox,
                      MB_OK | MB_INFORMATION | MB_MOVEABLE);
    } else {
        ReportError(0, 50, TRUE, TRUE);
    }
}
