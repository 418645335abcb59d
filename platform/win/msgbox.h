// What the message-box group tells about its open boxes, for the test support: the boxes waiting for an answer
// and a way to press their buttons as a user would. Any thread.
#pragma once

#include "platform/types.h"

#include <string>

namespace vtx::win {

struct MessageBoxSeen {
    HWND hwnd = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    ULONG idWindow = 0;
    ULONG flStyle = 0;
    std::string caption;
    std::string text;
};

// Waits up to ms milliseconds for an open box that no earlier call has given, oldest first.
bool WaitForMessageBox(ULONG ms, MessageBoxSeen* pSeen);
// Presses the box's button with that answer (MBID_OK, MBID_CANCEL); FALSE when the box or the button is gone.
bool PressMessageBoxButton(HWND hwndBox, ULONG mbid);

}  // namespace vtx::win
