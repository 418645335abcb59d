// Media services: mciSendCommand to the waveaudio device, mciGetErrorString, and the notifications the device
// posts to its callback window. Implemented on libpulse; no libpulse type appears here.
//
// Threads: any thread sends commands; the device runs its playlist and posts the notifications on the media
// thread (the sound server connection's own thread).
#pragma once

#include "platform/types.h"

// MCI_OPEN_PARMS, the open parameters of a device, is declared in platform/types.h: the program's shared block
// holds one.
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

inline constexpr ULONG MCIERR_INVALID_DEVICE_NAME = 5018;
inline constexpr ULONG MCIERR_INVALID_DEVICE_TYPE = 5019;
inline constexpr ULONG MCIERR_INVALID_ITEM = 5020;
inline constexpr ULONG MCIERR_DEVICE_LOST = 5021;
inline constexpr ULONG MCIERR_FORMAT_REFUSED = 5022;

// Copies the English text of an MCI error code, NUL-terminated and cut to fit, into pszText.
// Gives MCIERR_SUCCESS, or MCIERR_INVALID_BUFFER / MCIERR_UNRECOGNIZED_COMMAND (a code without a text).
ULONG mciGetErrorString(ULONG ulError, PSZ pszText, USHORT cchText);

// ---- Commands -------------------------------------------------------------------------------------------------

// Sends one command to a device (usDeviceID 0 for MCI_OPEN, MCI_SYSINFO and MCI_CONNECTORINFO). Gives 0 or an MCI
// error code. Any thread except the media thread; commands from several threads are served one at a time.
// usUserParm is handed back in the high word of MM_MCINOTIFY's mp1.
//
// The device runs its playlist from the top: MCI_PLAY and MCI_RECORD start there and go on until MCI_STOP (the
// run's MM_MCINOTIFY: aborted), a newer run (superseded), the list's EXIT (successful, once a playback has been
// heard out) or an error (its code). A stopped device stands at the top again, because the program rewrites the
// list while it is stopped; MCI_SEEK to the start while a run goes on starts the list over without ending it.
// Waiting for a run's end (MCI_WAIT) is refused: a looping list never ends.
ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2, USHORT usUserParm);

inline constexpr USHORT MCI_OPEN = 1;
inline constexpr USHORT MCI_CLOSE = 2;
inline constexpr USHORT MCI_PLAY = 4;
inline constexpr USHORT MCI_SEEK = 5;
inline constexpr USHORT MCI_STOP = 6;
inline constexpr USHORT MCI_GETDEVCAPS = 9;
inline constexpr USHORT MCI_SET = 12;
inline constexpr USHORT MCI_RECORD = 14;
inline constexpr USHORT MCI_SYSINFO = 15;
inline constexpr USHORT MCI_ACQUIREDEVICE = 23;
inline constexpr USHORT MCI_RELEASEDEVICE = 24;
inline constexpr USHORT MCI_MASTERAUDIO = 25;
inline constexpr USHORT MCI_CONNECTOR = 28;
inline constexpr USHORT MCI_CONNECTORINFO = 31;

// Flags every command takes.
inline constexpr ULONG MCI_NOTIFY = 0x00000001;
inline constexpr ULONG MCI_WAIT = 0x00000002;

// MCI_OPEN
inline constexpr ULONG MCI_OPEN_PLAYLIST = 0x00000800;
inline constexpr ULONG MCI_OPEN_TYPE_ID = 0x00001000;
inline constexpr ULONG MCI_OPEN_SHAREABLE = 0x00002000;
inline constexpr USHORT MCI_DEVTYPE_WAVEFORM_AUDIO = 7;
inline constexpr USHORT MCI_DEVTYPE_AUDIO_AMPMIX = 9;

// MCI_SEEK
inline constexpr ULONG MCI_TO_START = 0x00000100;

// MCI_GETDEVCAPS
inline constexpr ULONG MCI_GETDEVCAPS_ITEM = 0x00000200;
inline constexpr ULONG MCI_GETDEVCAPS_CAN_PLAY = 3;
inline constexpr ULONG MCI_GETDEVCAPS_CAN_RECORD = 5;
inline constexpr ULONG MCI_GETDEVCAPS_CAN_STREAM = 9;
inline constexpr ULONG MCI_GETDEVCAPS_HAS_AUDIO = 11;
inline constexpr ULONG MCI_TRUE = 1;
inline constexpr ULONG MCI_FALSE = 0;

// MCI_SET
inline constexpr ULONG MCI_SET_AUDIO = 0x00001000;
inline constexpr ULONG MCI_SET_TIME_FORMAT = 0x00010000;
inline constexpr ULONG MCI_SET_VOLUME = 0x00080000;
inline constexpr ULONG MCI_WAVE_SET_FORMATTAG = 0x01000000;
inline constexpr ULONG MCI_WAVE_SET_CHANNELS = 0x08000000;
inline constexpr ULONG MCI_WAVE_SET_SAMPLESPERSEC = 0x10000000;
inline constexpr ULONG MCI_WAVE_SET_BITSPERSAMPLE = 0x80000000;
inline constexpr ULONG MCI_FORMAT_MILLISECONDS = 1;
inline constexpr ULONG MCI_SET_AUDIO_ALL = 0;
inline constexpr USHORT DATATYPE_WAVEFORM = 1;  // PCM

// MCI_SYSINFO
inline constexpr ULONG MCI_SYSINFO_ITEM = 0x00001000;
inline constexpr ULONG MCI_SYSINFO_QUERY_NAMES = 0x00000400;
inline constexpr ULONG MCI_SYSINFO_QUERY_DEFAULT = 0x00001000;
inline constexpr int MAX_DEVICE_NAME = 20;

// MCI_ACQUIREDEVICE, MCI_RELEASEDEVICE
inline constexpr ULONG MCI_EXCLUSIVE_INSTANCE = 0x00000200;
inline constexpr ULONG MCI_RETURN_RESOURCE = 0x00000100;

// MCI_MASTERAUDIO; MCI_QUERYCURRENTSETTING asks MCI_CONNECTOR as well
inline constexpr ULONG MCI_MASTERVOL = 0x00001000;
inline constexpr ULONG MCI_QUERYCURRENTSETTING = 0x00008000;

// MCI_CONNECTOR, MCI_CONNECTORINFO
inline constexpr ULONG MCI_ENABLE_CONNECTOR = 0x00000100;
inline constexpr ULONG MCI_CONNECTOR_TYPE = 0x00000800;
inline constexpr ULONG MCI_ENUMERATE_CONNECTORS = 0x00040000;
inline constexpr ULONG MCI_SPEAKERS_CONNECTOR = 7;
inline constexpr ULONG MCI_MICROPHONE_CONNECTOR = 8;
inline constexpr ULONG MCI_LINE_IN_CONNECTOR = 9;
inline constexpr ULONG MCI_LINE_OUT_CONNECTOR = 10;

// ---- Parameter blocks: every block begins with the window that receives MM_MCINOTIFY ----------------------

struct MCI_GENERIC_PARMS {
    HWND hwndCallback;
};

// From and to positions are not supported; the device runs its playlist from the top.
struct MCI_PLAY_PARMS {
    HWND hwndCallback;
    ULONG ulFrom;
    ULONG ulTo;
};

struct MCI_RECORD_PARMS {
    HWND hwndCallback;
    ULONG ulFrom;
    ULONG ulTo;
};

struct MCI_GETDEVCAPS_PARMS {
    HWND hwndCallback;
    ULONG ulReturn;
    ULONG ulItem;
};

struct MCI_SET_PARMS {
    HWND hwndCallback;
    ULONG ulTimeFormat;
    ULONG ulAudio;
    ULONG ulLevel;
};

// The wave form of MCI_SET: the set block, then the wave format.
struct MCI_WAVE_SET_PARMS {
    HWND hwndCallback;
    ULONG ulTimeFormat;
    ULONG ulAudio;
    ULONG ulLevel;
    USHORT usFormatTag;
    USHORT usChannels;
    ULONG ulSamplesPerSec;
    USHORT usBitsPerSample;
    USHORT usReserved0;
};

struct MCI_SYSINFO_PARMS {
    HWND hwndCallback;
    ULONG ulItem;
    PVOID pSysInfoParm;
};

// MCI_SYSINFO_QUERY_DEFAULT: usDeviceType in, szInstallName out.
struct MCI_SYSINFO_DEFAULTDEVICE {
    CHAR szInstallName[MAX_DEVICE_NAME];
    USHORT usDeviceType;
};

// MCI_SYSINFO_QUERY_NAMES: szInstallName in, the rest out.
struct MCI_SYSINFO_QUERY_NAME {
    CHAR szInstallName[MAX_DEVICE_NAME];
    CHAR szLogicalName[MAX_DEVICE_NAME];
    CHAR szAliasName[MAX_DEVICE_NAME];
    USHORT usDeviceType;
    USHORT usDeviceOrd;
};

// The master volume is only ever read.
struct MCI_MASTERAUDIO_PARMS {
    HWND hwndCallback;
    ULONG ulReturn;
};

// MCI_ENABLE_CONNECTOR | MCI_CONNECTOR_TYPE enables the connector of ulConnectorType. MCI_QUERYCURRENTSETTING
// alone asks which input the device records from: ulReturn is MCI_MICROPHONE_CONNECTOR or MCI_LINE_IN_CONNECTOR,
// or 0 when the device cannot tell (no input, or no port of the input is active).
struct MCI_CONNECTOR_PARMS {
    HWND hwndCallback;
    ULONG ulReturn;
    ULONG ulConnectorType;
};

struct MCI_CONNECTORINFO_PARMS {
    HWND hwndCallback;
    ULONG ulReturn;
    ULONG ulDeviceTypeID;
    ULONG ulConnectorType;
};

// ---- Playlists ------------------------------------------------------------------------------------------------

// The element of a device opened with MCI_OPEN_PLAYLIST: an array of instructions of four pointer-sized words
// (opcode, operand 1, operand 2, operand 3), read in place while the device runs. The device reads every
// opcode afresh each time it reaches it and writes a DATA entry's operand 3 (the bytes it moved) as one atomic
// store; a program that changes an opcode while the device runs does so as one atomic store as well.
inline constexpr ULONG DATA_OPERATION = 0;  // operand 1 buffer address, operand 2 its length in bytes
inline constexpr ULONG BRANCH_OPERATION = 1;  // operand 2 the index of the next instruction
inline constexpr ULONG EXIT_OPERATION = 5;
inline constexpr ULONG NOP_OPERATION = 6;
inline constexpr ULONG MESSAGE_OPERATION = 7;  // operand 2 the value posted with MM_MCIPLAYLISTMESSAGE

// ---- Notifications, posted to a callback window -------------------------------------------------------------

// mp1: low word the notification code, high word the user parameter; mp2: low word the device ID, high word
// the command that ended.
inline constexpr ULONG MM_MCINOTIFY = 0x0500;
// mp1: the device ID; mp2: low word MCI_LOSING_USE or MCI_GAINING_USE.
inline constexpr ULONG MM_MCIPASSDEVICE = 0x0501;
// mp1: the device ID; mp2: operand 2 of the MESSAGE instruction reached.
inline constexpr ULONG MM_MCIPLAYLISTMESSAGE = 0x0504;

inline constexpr USHORT MCI_NOTIFY_SUCCESSFUL = 0;
inline constexpr USHORT MCI_NOTIFY_SUPERSEDED = 1;
inline constexpr USHORT MCI_NOTIFY_ABORTED = 2;
inline constexpr USHORT MCI_LOSING_USE = 1;
inline constexpr USHORT MCI_GAINING_USE = 2;
