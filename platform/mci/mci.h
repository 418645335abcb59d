// Media services: mciSendCommand to the waveaudio device, mciGetErrorString, and the notifications the device
// posts to its callback window. Implemented on libpulse; no libpulse type appears here.
#pragma once

#include "platform/types.h"

// Open parameters of a device. The name fields carry pointers (or a type and ordinal packed into the low and
// high 16 bits of pszDeviceType), so they are pointer-sized.
struct MCI_OPEN_PARMS {
    HWND hwndCallback;
    USHORT usDeviceID;
    USHORT usReserved0;
    PSZ pszDeviceType;
    PSZ pszElementName;
    PSZ pszAlias;
};
using PMCI_OPEN_PARMS = MCI_OPEN_PARMS*;

// Error codes: every failure is a code from MCIERR_BASE up, in the low 16 bits of the result.
inline constexpr ULONG MCIERR_SUCCESS = 0;
inline constexpr ULONG MCIERR_BASE = 5000;
inline constexpr ULONG MCIERR_INVALID_DEVICE_ID = 5001;
inline constexpr ULONG MCIERR_UNRECOGNIZED_COMMAND = 5002;
inline constexpr ULONG MCIERR_UNSUPPORTED_FUNCTION = 5003;
inline constexpr ULONG MCIERR_INVALID_FLAG = 5004;
inline constexpr ULONG MCIERR_MISSING_PARAMETER = 5005;
inline constexpr ULONG MCIERR_OUT_OF_MEMORY = 5006;
inline constexpr ULONG MCIERR_INVALID_BUFFER = 5007;
inline constexpr ULONG MCIERR_DEVICE_NOT_READY = 5008;
inline constexpr ULONG MCIERR_DEVICE_LOCKED = 5009;
inline constexpr ULONG MCIERR_NO_CONNECTION = 5010;
inline constexpr ULONG MCIERR_CONNECTION_LOST = 5011;
inline constexpr ULONG MCIERR_NO_DEFAULT_DEVICE = 5012;
inline constexpr ULONG MCIERR_INVALID_CONNECTOR_TYPE = 5013;
inline constexpr ULONG MCIERR_CANNOT_LOAD_DRIVER = 5014;
inline constexpr ULONG MCIERR_INVALID_PLAYLIST = 5015;
inline constexpr ULONG MCIERR_DRIVER_INTERNAL = 5016;
inline constexpr ULONG MCIERR_TIMEOUT = 5017;
inline constexpr ULONG MCIERR_UNSUPP_SAMPLESPERSEC = 5130;
inline constexpr ULONG MCIERR_UNSUPP_BITSPERSAMPLE = 5131;
inline constexpr ULONG MCIERR_UNSUPP_CHANNELS = 5132;

// Copies the English text of an MCI error code, NUL-terminated and cut to fit, into pszText.
// Gives MCIERR_SUCCESS, or MCIERR_INVALID_BUFFER / MCIERR_UNRECOGNIZED_COMMAND (a code without a text).
ULONG mciGetErrorString(ULONG ulError, PSZ pszText, USHORT cchText);
