// ReportError and ShowMciError: every failure the program notices ends here. Window thread.
//
// Each report works in its own buffers, its time stamp and lookup result included; AppState.szTime,
// AppState.szDate and ulLastRc only receive copies, so two reports at once never mix their lines. A report made
// before AppState exists (its own allocation failed) has no owner window.
#include "core/Report.h"

#include "core/AppState.h"
#include "platform/dos/dos.h"
#include "platform/mci/mci.h"
#include "platform/msg/msg.h"
#include "platform/win/win.h"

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

void StampTime(char* pszTime, char* pszDate)
{
    std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    std::strftime(pszTime, 9, "%H:%M:%S", &tmNow);
    std::strftime(pszDate, 9, "%m/%d/%y", &tmNow);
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
    ulLastRc = ulMsgRc;
    char szLine[cbLine];
    if (ulMsgRc != NO_ERROR) {
        DosBeep(2000, 64);
        DosBeep(500, 64);
        std::snprintf(szLine, sizeof szLine, "DosGetMsg RC=%lu", static_cast<unsigned long>(ulMsgRc));
        WinMessageBox(HWND_DESKTOP, hwndOwner, szLine, szErrorTitle, idMessageBox, MB_OK | MB_ERROR | MB_MOVEABLE);
    } else {
        // The text without its CR LF.
        char szText[cbText + 1];
        size_t cchText = cbMsg >= 2 ? cbMsg - 2 : 0;
        std::memcpy(szText, achText, cchText);
        szText[cchText] = '\0';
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
            if (std::FILE* pLog = std::fopen(szLogFile, "a")) {
                std::fprintf(pLog, "%s\n", szLine);
                std::fclose(pLog);
            }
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
