// The program's dialog templates, registered with the window layer by resource id before main runs: the About
// box, dialog 1100. Static data, read by the window thread when the dialog opens.
#include "core/Version.h"
#include "resources/ResourceIds.h"

#include "platform/win/resources.h"
#include "platform/win/win.h"

#include <iterator>

namespace {

constexpr LONG kRgbYellow = 0xFFFF00;
constexpr LONG kRgbBlue = 0x0000FF;
constexpr LONG kRgbRed = 0xFF0000;

const DLGPRESPARAM aBackgroundYellow[] = {{PP_BACKGROUNDCOLOR, kRgbYellow, nullptr}};
const DLGPRESPARAM aForegroundBlue[] = {{PP_FOREGROUNDCOLOR, kRgbBlue, nullptr}};
const DLGPRESPARAM aForegroundYellow[] = {{PP_FOREGROUNDCOLOR, kRgbYellow, nullptr}};
const DLGPRESPARAM aProductLine[] = {{PP_FOREGROUNDCOLOR, kRgbBlue, nullptr},
                                     {PP_FONTNAMESIZE, 0, "12.Helvetica Bold Italic"}};
const DLGPRESPARAM aForegroundRed[] = {{PP_FOREGROUNDCOLOR, kRgbRed, nullptr}};

constexpr ULONG flFrame = SS_FGNDFRAME | WS_VISIBLE;
constexpr ULONG flLine = SS_TEXT | DT_CENTER | WS_GROUP | WS_VISIBLE;

// Template order is creation order: each frame lies over the one before, the text lines over the frames.
const DLGITEM aAboutItems[] = {
    {WC_STATIC, 1102, flFrame, 10, 25, 110, 70, nullptr, nullptr, 1, aForegroundBlue},
    {WC_STATIC, idAboutPicture, flFrame, 15, 30, 100, 60, nullptr, nullptr, 1, aForegroundBlue},
    {WC_STATIC, idAboutFrameOuter, flFrame, 130, 25, 110, 70, nullptr, nullptr, 1, aForegroundYellow},
    {WC_STATIC, idAboutFrameOuter + 1, flFrame, 134, 27, 102, 66, nullptr, nullptr, 1, aForegroundYellow},
    {WC_STATIC, idAboutFrameOuter + 2, flFrame, 138, 29, 94, 62, nullptr, nullptr, 1, aForegroundYellow},
    {WC_STATIC, idAboutFrameInner, flFrame, 142, 31, 86, 58, nullptr, nullptr, 1, aForegroundYellow},
    {WC_STATIC, 1108, flLine, 140, 70, 90, 12, "Voltrix", nullptr, 2, aProductLine},
    {WC_STATIC, 1109, flLine, 140, 55, 90, 12, "Audio Tool " VOLTRIX_VERSION, nullptr, 2, aProductLine},
    {WC_STATIC, 1110, flLine, 140, 42, 90, 10, "The Voltrix developers", nullptr, 1, aForegroundRed},
    {WC_STATIC, 1111, flLine, 140, 32, 90, 10, "voltrix@example.org", nullptr, 1, aForegroundRed},
    {WC_BUTTON, idAboutOk, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 100, 5, 50, 15, "~OK", nullptr, 1,
     aBackgroundYellow},
};

const DLGTEMPLATE dlgAbout = {
    "About Voltrix",
    FCF_TITLEBAR | FCF_SYSMENU,
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN,
    20,
    20,
    250,
    100,
    1,
    aBackgroundYellow,
    std::size(aAboutItems),
    aAboutItems,
};

const vtx::win::ResourceRegistrar registrar(vtx::win::ResourceType::Dialog, idAboutDialog, &dlgAbout, sizeof dlgAbout);

}  // namespace
