// The private profile: named binary values under application and key names, kept in a text file.
//
// Any thread. The file is read afresh by every query and replaced atomically by every write (a temporary file
// in the same folder, then a rename), so a crash never leaves a half-written profile and other sections and
// keys in the file survive. Values are stored as upper-case hexadecimal; one that is not counts as missing.
#pragma once

#include "platform/types.h"

// Opens (or prepares to create) the profile file; a name without a folder lives in the current directory.
// The file itself is only created by the first write.
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);

// With pBuffer null, *pulBufferLength receives the value's size. Otherwise the value is copied when it fits
// in *pulBufferLength bytes, which then receives its size; a value that does not fit copies nothing and fails.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferLength);
//
// A profile that is a symbolic link stays one: the file it names is replaced. A new file gets the mode any new
// file of the user's gets (the umask applies); an existing one keeps its mode. A failed write leaves the file as
// it was and records for WinGetLastError and WinGetErrorInfo PMERR_PROFILE_NOT_WRITTEN with the file's name and
// the reason ("Voltrix.INI: No space left on device").
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData);

inline constexpr ULONG PMERR_PROFILE_NOT_WRITTEN = 0x3001;
