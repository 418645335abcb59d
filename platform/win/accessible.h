// What the window layer tells its accessibility (accessible.cpp): the controls' state that assistive technology
// reads, and the changes it hears of. Private to platform/win. Window thread, unless a function says otherwise.
//
// Each call records what changed in the accessibility's own table and, while assistive technology listens,
// sends the toolkit's event for it; none of them calls a window procedure.
#pragma once

#include "platform/win/winstate.h"

#include <string>

class QWidget;

namespace vtx::win {

// Installs the interface factory; once, right after the toolkit's application is made.
void InstallAccessibility();

// A slider's arm stands at increment iValue of 0 ... iMax.
void NotifyAccessibleValue(HWND hwnd, int iValue, int iMax);
// An entry field's cursor stands before character iCaret.
void NotifyAccessibleCaret(HWND hwnd, long iCaret);
// A button is drawn pressed, or no longer.
void NotifyAccessiblePressed(HWND hwnd, bool fPressed);
// A window's text changed from textOld to text: an entry field's content, anything else's name (and, for a
// control's read-out, that control's value text).
void NotifyAccessibleText(HWND hwnd, const std::string& textOld, const std::string& text);
// A message box has appeared, with its text.
void NotifyAccessibleAlert(QWidget* pBox);
// The window is gone: its record goes with it.
void ForgetAccessible(HWND hwnd);

// The window of a message box's widget (msgbox.cpp), else NULLHANDLE.
HWND MessageBoxOfWidget(QWidget* pWidget);

}  // namespace vtx::win
