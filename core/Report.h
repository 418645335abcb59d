// Error reports: ReportError looks a message up in Voltrix.MSG and shows it in a box (or appends it to
// Voltrix.LOG); ShowMciError shows the device's own text for an MCI error code. Window thread.
#pragma once

#include "platform/types.h"

// ulRc: the failed call's code, or 0 (then, with fError, the anchor block's last window error is fetched).
// fBox: TRUE shows a box, FALSE appends one line to Voltrix.LOG. fError: TRUE the error style, FALSE information.
void ReportError(ULONG ulRc, USHORT usMsgNumber, BOOL fBox, BOOL fError);

void ShowMciError(ULONG ulError);
