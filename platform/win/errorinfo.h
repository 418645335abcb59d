// How the window and graphics groups record a failed call for WinGetLastError and WinGetErrorInfo.
#pragma once

#include "platform/types.h"

namespace vtx::win {

// Records the failure of a call made on behalf of anchor block hab (0: the calling thread's).
void SetLastError(HAB hab, ULONG code, PCSZ pszText);

}  // namespace vtx::win
