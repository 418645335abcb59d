// mciSendCommand: the waveaudio device's command set on the sound server. The device is the server's default
// source and default sink, one device of ordinal 1. Commands run on the calling thread, one at a time, under the
// media loop's lock; nothing waits on the server beyond the bounded waits of pulse.h.
#include "platform/mci/device.h"

#include "platform/mci/connectors.h"

#include "platform/dos/devicethread.h"

#include "platform/win/win.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vtx::mci {

namespace {

constexpr char kInstallName[] = "PulseWave01";
constexpr char kLogicalName[] = "Waveaudio";
constexpr USHORT kDeviceOrdinal = 1;

// The window a block names for MM_MCINOTIFY: every block begins with it.
HWND BlockWindow(PVOID pParam)
{
    return pParam != nullptr ? static_cast<const MCI_GENERIC_PARMS*>(pParam)->hwndCallback : NULLHANDLE;
}

bool OnlyFlags(ULONG ulFlags, ULONG ulAllowed)
{
    return (ulFlags & ~(ulAllowed | MCI_WAIT | MCI_NOTIFY)) == 0;
}

ULONG EnsureLink(Device& dev)
{
    if (dev.link.pContext != nullptr && !dev.link.fBroken) {
        return MCIERR_SUCCESS;
    }
    CloseStream(dev.stream);
    CloseLink(dev.link);
    dev.link.pfnBroken = MarkLost;
    dev.link.pvBroken = &dev;
    return OpenLink(dev.link, "Voltrix");
}

// The server's defaults, asked afresh: the user may switch devices at any time. The queries that name no device
// (MCI_SYSINFO, MCI_CONNECTORINFO) ask this way whether or not the open device is lost.
ULONG AskServer(Device& dev, DefaultsRecord& rec)
{
    ULONG ulRc = EnsureLink(dev);
    if (ulRc == MCIERR_SUCCESS) {
        ulRc = QueryDefaults(dev.link, rec);
    }
    return ulRc;
}

// The same for a command of the open device, which fails while the device is lost.
ULONG QueryServer(Device& dev, DefaultsRecord& rec)
{
    return dev.fLost ? MCIERR_DEVICE_LOST : AskServer(dev, rec);
}

// ---- The commands ----------------------------------------------------------------------------------------------

ULONG Open(Device& dev, ULONG ulFlags, MCI_OPEN_PARMS* pOpen)
{
    if (!OnlyFlags(ulFlags, MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE)) {
        return MCIERR_INVALID_FLAG;
    }
    if (pOpen == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    // Only a playlist element by type and ordinal: the device plays no files.
    if ((ulFlags & MCI_OPEN_TYPE_ID) == 0 || (ulFlags & MCI_OPEN_PLAYLIST) == 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    const auto ulTypeOrd = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pOpen->pszDeviceType));
    const USHORT usOrd = static_cast<USHORT>(ulTypeOrd >> 16);
    if ((ulTypeOrd & 0xFFFF) != MCI_DEVTYPE_WAVEFORM_AUDIO || (usOrd != 0 && usOrd != kDeviceOrdinal)) {
        return MCIERR_INVALID_DEVICE_TYPE;
    }
    if (pOpen->pszElementName == nullptr) {
        return MCIERR_INVALID_PLAYLIST;
    }
    if (dev.usDeviceID != 0) {
        return MCIERR_DEVICE_LOCKED;
    }
    DefaultsRecord rec;
    dev.fLost = false;
    ULONG ulRc = QueryServer(dev, rec);
    if (ulRc == MCIERR_SUCCESS && !rec.source.fPresent && !rec.sink.fPresent) {
        ulRc = MCIERR_NO_DEFAULT_DEVICE;
    }
    if (ulRc != MCIERR_SUCCESS) {
        return ulRc;
    }
    dev.usLastID = static_cast<USHORT>(dev.usLastID == 0xFFFF ? 1 : dev.usLastID + 1);
    dev.usDeviceID = dev.usLastID;
    dev.hwndCallback = pOpen->hwndCallback;
    dev.pList = reinterpret_cast<ULONG_PTR*>(pOpen->pszElementName);
    dev.ulSamplesPerSec = 44100;
    dev.usBitsPerSample = 16;
    dev.usChannels = 1;
    dev.ulVolume = 100;
    dev.inputRestore = InputRestore{};
    pOpen->usDeviceID = dev.usDeviceID;
    return MCIERR_SUCCESS;
}

ULONG Close(Device& dev, ULONG ulFlags)
{
    if (!OnlyFlags(ulFlags, 0)) {
        return MCIERR_INVALID_FLAG;
    }
    EndRun(dev, MCI_NOTIFY_ABORTED);
    // The system's input as the person had it: a switch of start-up's is undone (a server gone takes it anyway).
    if (!dev.inputRestore.strPort.empty() && !dev.fLost) {
        SetSourcePort(dev.link, dev.inputRestore.strSource, dev.inputRestore.strPort);
    }
    dev.inputRestore = InputRestore{};
    dev.usDeviceID = 0;
    dev.hwndCallback = NULLHANDLE;
    dev.pList = nullptr;
    dev.fLost = false;
    return MCIERR_SUCCESS;
}

// MCI_PLAY and MCI_RECORD: the run goes on until MCI_STOP, EXIT, or a newer run supersedes it. Waiting for its
// end is refused: a looping list never ends, and nothing may wait without a bound.
ULONG Start(Device& dev, USHORT usCommand, ULONG ulFlags, PVOID pParam, USHORT usUserParm)
{
    if ((ulFlags & ~MCI_NOTIFY) != 0) {
        return MCIERR_INVALID_FLAG;
    }
    if ((ulFlags & MCI_NOTIFY) != 0 && pParam == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    if (dev.fLost) {
        return MCIERR_DEVICE_LOST;
    }
    EndRun(dev, MCI_NOTIFY_SUPERSEDED);
    dev.usRunCommand = usCommand;
    dev.fRunNotify = (ulFlags & MCI_NOTIFY) != 0;
    dev.hwndRun = BlockWindow(pParam);
    dev.usRunUserParm = usUserParm;
    const ULONG ulRc = StartRun(dev);
    if (ulRc != MCIERR_SUCCESS) {
        dev.usRunCommand = 0;
        dev.fRunSuspended = false;
        // The server went away while the stream was being opened: the device is lost, and that is what the caller
        // must hear, as it starts the run again once it has taken the device back. The stream's own failure would
        // leave the run forgotten after the take-back.
        if (dev.fLost) {
            return MCIERR_DEVICE_LOST;
        }
    }
    return ulRc;
}

ULONG Seek(Device& dev, ULONG ulFlags)
{
    if (!OnlyFlags(ulFlags, MCI_TO_START)) {
        return MCIERR_INVALID_FLAG;
    }
    if ((ulFlags & MCI_TO_START) == 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    // A stopped device already stands at the top of its list; a running one starts it over.
    RestartRun(dev);
    return MCIERR_SUCCESS;
}

ULONG Stop(Device& dev, ULONG ulFlags)
{
    if (!OnlyFlags(ulFlags, 0)) {
        return MCIERR_INVALID_FLAG;
    }
    EndRun(dev, MCI_NOTIFY_ABORTED);
    return MCIERR_SUCCESS;
}

ULONG GetDevCaps(Device& dev, ULONG ulFlags, MCI_GETDEVCAPS_PARMS* pCaps)
{
    if (!OnlyFlags(ulFlags, MCI_GETDEVCAPS_ITEM) || (ulFlags & MCI_GETDEVCAPS_ITEM) == 0) {
        return MCIERR_INVALID_FLAG;
    }
    if (pCaps == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    DefaultsRecord rec;
    const ULONG ulRc = QueryServer(dev, rec);
    if (ulRc != MCIERR_SUCCESS) {
        return ulRc;
    }
    switch (pCaps->ulItem) {
    case MCI_GETDEVCAPS_HAS_AUDIO:
        pCaps->ulReturn = rec.source.fPresent || rec.sink.fPresent ? MCI_TRUE : MCI_FALSE;
        break;
    case MCI_GETDEVCAPS_CAN_STREAM: pCaps->ulReturn = MCI_TRUE; break;
    case MCI_GETDEVCAPS_CAN_RECORD: pCaps->ulReturn = rec.source.fPresent ? MCI_TRUE : MCI_FALSE; break;
    case MCI_GETDEVCAPS_CAN_PLAY: pCaps->ulReturn = rec.sink.fPresent ? MCI_TRUE : MCI_FALSE; break;
    default: return MCIERR_INVALID_ITEM;
    }
    return MCIERR_SUCCESS;
}

ULONG SetWave(Device& dev, ULONG ulFlags, const MCI_WAVE_SET_PARMS& set)
{
    ULONG ulRate = dev.ulSamplesPerSec;
    USHORT usBits = dev.usBitsPerSample;
    USHORT usChannels = dev.usChannels;
    if ((ulFlags & MCI_WAVE_SET_FORMATTAG) != 0 && set.usFormatTag != DATATYPE_WAVEFORM) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if ((ulFlags & MCI_WAVE_SET_CHANNELS) != 0) {
        usChannels = set.usChannels;
    }
    if ((ulFlags & MCI_WAVE_SET_BITSPERSAMPLE) != 0) {
        usBits = set.usBitsPerSample;
    }
    if ((ulFlags & MCI_WAVE_SET_SAMPLESPERSEC) != 0) {
        ulRate = set.ulSamplesPerSec;
    }
    if (usChannels != 1 && usChannels != 2) {
        return MCIERR_UNSUPP_CHANNELS;
    }
    if (usBits != 8 && usBits != 16) {
        return MCIERR_UNSUPP_BITSPERSAMPLE;
    }
    if (!pa_sample_rate_valid(ulRate)) {
        return MCIERR_UNSUPP_SAMPLESPERSEC;
    }
    // The server converts; the format takes effect with the next run.
    dev.ulSamplesPerSec = ulRate;
    dev.usBitsPerSample = usBits;
    dev.usChannels = usChannels;
    return MCIERR_SUCCESS;
}

ULONG Set(Device& dev, ULONG ulFlags, PVOID pParam)
{
    constexpr ULONG flWave = MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
        MCI_WAVE_SET_BITSPERSAMPLE;
    if (!OnlyFlags(ulFlags, MCI_SET_TIME_FORMAT | MCI_SET_AUDIO | MCI_SET_VOLUME | flWave) ||
        ((ulFlags & MCI_SET_VOLUME) != 0) != ((ulFlags & MCI_SET_AUDIO) != 0)) {
        return MCIERR_INVALID_FLAG;
    }
    if (pParam == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    const auto& set = *static_cast<const MCI_SET_PARMS*>(pParam);
    if ((ulFlags & MCI_SET_TIME_FORMAT) != 0 && set.ulTimeFormat != MCI_FORMAT_MILLISECONDS) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if ((ulFlags & MCI_SET_AUDIO) != 0 && set.ulAudio != MCI_SET_AUDIO_ALL) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if ((ulFlags & flWave) != 0) {
        const ULONG ulRc = SetWave(dev, ulFlags, *static_cast<const MCI_WAVE_SET_PARMS*>(pParam));
        if (ulRc != MCIERR_SUCCESS) {
            return ulRc;
        }
    }
    if ((ulFlags & MCI_SET_VOLUME) != 0) {
        dev.ulVolume = std::min<ULONG>(set.ulLevel, 100);
        // A playing run takes it with its next fill: the server holds at most kPlayAheadUs at the old volume.
        return MCIERR_SUCCESS;
    }
    return MCIERR_SUCCESS;
}

ULONG SysInfo(Device& dev, ULONG ulFlags, MCI_SYSINFO_PARMS* pInfo)
{
    if (!OnlyFlags(ulFlags, MCI_SYSINFO_ITEM) || (ulFlags & MCI_SYSINFO_ITEM) == 0) {
        return MCIERR_INVALID_FLAG;
    }
    if (pInfo == nullptr || pInfo->pSysInfoParm == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    if (pInfo->ulItem == MCI_SYSINFO_QUERY_DEFAULT) {
        auto& item = *static_cast<MCI_SYSINFO_DEFAULTDEVICE*>(pInfo->pSysInfoParm);
        if (item.usDeviceType != MCI_DEVTYPE_WAVEFORM_AUDIO) {
            return MCIERR_INVALID_DEVICE_TYPE;
        }
        DefaultsRecord rec;
        ULONG ulRc = AskServer(dev, rec);
        if (ulRc == MCIERR_SUCCESS && !rec.source.fPresent && !rec.sink.fPresent) {
            ulRc = MCIERR_NO_DEFAULT_DEVICE;
        }
        if (ulRc == MCIERR_SUCCESS) {
            std::strncpy(item.szInstallName, kInstallName, MAX_DEVICE_NAME);
        }
        return ulRc;
    }
    if (pInfo->ulItem == MCI_SYSINFO_QUERY_NAMES) {
        auto& item = *static_cast<MCI_SYSINFO_QUERY_NAME*>(pInfo->pSysInfoParm);
        if (std::strncmp(item.szInstallName, kInstallName, MAX_DEVICE_NAME) != 0) {
            return MCIERR_INVALID_DEVICE_NAME;
        }
        std::strncpy(item.szLogicalName, kLogicalName, MAX_DEVICE_NAME);
        item.szAliasName[0] = '\0';
        item.usDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
        item.usDeviceOrd = kDeviceOrdinal;
        return MCIERR_SUCCESS;
    }
    return MCIERR_INVALID_ITEM;
}

// Sharing is the server's business: every client plays and records at once. The device is only ever taken
// away by the server (a broken connection, a killed stream), and acquiring reconnects and resumes.
ULONG Acquire(Device& dev, ULONG ulFlags, PVOID pParam)
{
    if (!OnlyFlags(ulFlags, MCI_EXCLUSIVE_INSTANCE)) {
        return MCIERR_INVALID_FLAG;
    }
    if (BlockWindow(pParam) != NULLHANDLE) {
        dev.hwndCallback = BlockWindow(pParam);
    }
    if (!dev.fLost) {
        return MCIERR_SUCCESS;
    }
    CloseStream(dev.stream);
    dev.fLost = false;
    DefaultsRecord rec;
    ULONG ulRc = QueryServer(dev, rec);
    if (ulRc == MCIERR_SUCCESS && !rec.source.fPresent && !rec.sink.fPresent) {
        ulRc = MCIERR_NO_DEFAULT_DEVICE;
    }
    if (ulRc == MCIERR_SUCCESS && dev.fRunSuspended && dev.usRunCommand != 0) {
        ulRc = StartRun(dev);
        dev.fRunSuspended = ulRc != MCIERR_SUCCESS;
    }
    if (ulRc != MCIERR_SUCCESS) {
        dev.fLost = true;
        return ulRc;
    }
    if (dev.hwndCallback != NULLHANDLE) {
        WinPostMsg(dev.hwndCallback, MM_MCIPASSDEVICE, MPFROMSHORT(dev.usDeviceID), MPFROMSHORT(MCI_GAINING_USE));
    }
    return MCIERR_SUCCESS;
}

ULONG MasterAudio(Device& dev, ULONG ulFlags, MCI_MASTERAUDIO_PARMS* pMaster)
{
    if (!OnlyFlags(ulFlags, MCI_MASTERVOL | MCI_QUERYCURRENTSETTING)) {
        return MCIERR_INVALID_FLAG;
    }
    if ((ulFlags & MCI_MASTERVOL) == 0 || (ulFlags & MCI_QUERYCURRENTSETTING) == 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;  // the user's master volume is read, never set
    }
    if (pMaster == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    DefaultsRecord rec;
    const ULONG ulRc = QueryServer(dev, rec);
    if (ulRc != MCIERR_SUCCESS) {
        return ulRc;
    }
    if (!rec.sink.fPresent) {
        return MCIERR_NO_DEFAULT_DEVICE;
    }
    pMaster->ulReturn = static_cast<ULONG>(
        std::lround(pa_sw_volume_to_linear(pa_cvolume_avg(&rec.sink.volume)) * 100.0));
    return MCIERR_SUCCESS;
}

// Which input the device records from, as the server has it now: the person may switch ports in the system's
// mixer at any time, and start-up leaves an unplugged port of the stored choice alone.
ULONG QueryInputInUse(Device& dev, MCI_CONNECTOR_PARMS* pConnector)
{
    if (pConnector == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    DefaultsRecord rec;
    const ULONG ulRc = QueryServer(dev, rec);
    if (ulRc == MCIERR_SUCCESS) {
        pConnector->ulReturn = InputConnectorInUse(rec.source);
    }
    return ulRc;
}

ULONG Connector(Device& dev, ULONG ulFlags, MCI_CONNECTOR_PARMS* pConnector)
{
    if ((ulFlags & MCI_QUERYCURRENTSETTING) != 0) {
        return OnlyFlags(ulFlags, MCI_QUERYCURRENTSETTING) ? QueryInputInUse(dev, pConnector) : MCIERR_INVALID_FLAG;
    }
    if (!OnlyFlags(ulFlags, MCI_ENABLE_CONNECTOR | MCI_CONNECTOR_TYPE)) {
        return MCIERR_INVALID_FLAG;
    }
    if ((ulFlags & MCI_ENABLE_CONNECTOR) == 0 || (ulFlags & MCI_CONNECTOR_TYPE) == 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (pConnector == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    const ULONG ulType = pConnector->ulConnectorType;
    // The user's output routing is never switched: enabling an output changes nothing.
    if (ulType == MCI_SPEAKERS_CONNECTOR || ulType == MCI_LINE_OUT_CONNECTOR) {
        return MCIERR_SUCCESS;
    }
    if (ulType != MCI_MICROPHONE_CONNECTOR && ulType != MCI_LINE_IN_CONNECTOR) {
        return MCIERR_INVALID_CONNECTOR_TYPE;
    }
    DefaultsRecord rec;
    const ULONG ulRc = QueryServer(dev, rec);
    if (ulRc != MCIERR_SUCCESS) {
        return ulRc;
    }
    if (CountConnectors(rec, ulType) == 0) {
        return MCIERR_INVALID_CONNECTOR_TYPE;
    }
    const PortRecord* pPort = InputPortToEnable(rec.source, ulType);
    const ULONG ulSwitchRc = pPort == nullptr ? MCIERR_SUCCESS
                                              : SetSourcePort(dev.link, rec.source.strName, pPort->strName);
    NoteInputEnabled(dev.inputRestore, rec.source, ulSwitchRc == MCIERR_SUCCESS ? pPort : nullptr);
    return ulSwitchRc;
}

ULONG ConnectorInfo(Device& dev, ULONG ulFlags, MCI_CONNECTORINFO_PARMS* pInfo)
{
    if (!OnlyFlags(ulFlags, MCI_CONNECTOR_TYPE | MCI_ENUMERATE_CONNECTORS)) {
        return MCIERR_INVALID_FLAG;
    }
    if ((ulFlags & MCI_CONNECTOR_TYPE) == 0 || (ulFlags & MCI_ENUMERATE_CONNECTORS) == 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (pInfo == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    if (pInfo->ulDeviceTypeID != MCI_DEVTYPE_AUDIO_AMPMIX && pInfo->ulDeviceTypeID != MCI_DEVTYPE_WAVEFORM_AUDIO) {
        return MCIERR_INVALID_DEVICE_TYPE;
    }
    const ULONG ulType = pInfo->ulConnectorType;
    if (ulType < MCI_SPEAKERS_CONNECTOR || ulType > MCI_LINE_OUT_CONNECTOR) {
        return MCIERR_INVALID_CONNECTOR_TYPE;
    }
    DefaultsRecord rec;
    const ULONG ulRc = AskServer(dev, rec);
    if (ulRc == MCIERR_SUCCESS) {
        pInfo->ulReturn = CountConnectors(rec, ulType);
    }
    return ulRc;
}

ULONG Dispatch(Device& dev, USHORT usMessage, ULONG ulFlags, PVOID pParam, USHORT usUserParm)
{
    switch (usMessage) {
    case MCI_OPEN: return Open(dev, ulFlags, static_cast<MCI_OPEN_PARMS*>(pParam));
    case MCI_SYSINFO: return SysInfo(dev, ulFlags, static_cast<MCI_SYSINFO_PARMS*>(pParam));
    case MCI_CONNECTORINFO: return ConnectorInfo(dev, ulFlags, static_cast<MCI_CONNECTORINFO_PARMS*>(pParam));
    case MCI_CLOSE: return Close(dev, ulFlags);
    case MCI_PLAY:
    case MCI_RECORD: return Start(dev, usMessage, ulFlags, pParam, usUserParm);
    case MCI_SEEK: return Seek(dev, ulFlags);
    case MCI_STOP: return Stop(dev, ulFlags);
    case MCI_GETDEVCAPS: return GetDevCaps(dev, ulFlags, static_cast<MCI_GETDEVCAPS_PARMS*>(pParam));
    case MCI_SET: return Set(dev, ulFlags, pParam);
    case MCI_ACQUIREDEVICE: return Acquire(dev, ulFlags, pParam);
    case MCI_RELEASEDEVICE: return OnlyFlags(ulFlags, MCI_RETURN_RESOURCE) ? MCIERR_SUCCESS : MCIERR_INVALID_FLAG;
    case MCI_MASTERAUDIO: return MasterAudio(dev, ulFlags, static_cast<MCI_MASTERAUDIO_PARMS*>(pParam));
    case MCI_CONNECTOR: return Connector(dev, ulFlags, static_cast<MCI_CONNECTOR_PARMS*>(pParam));
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

bool NamesNoDevice(USHORT usMessage)
{
    return usMessage == MCI_OPEN || usMessage == MCI_SYSINFO || usMessage == MCI_CONNECTORINFO;
}

}  // namespace

Device& TheDevice()
{
    // Never destroyed: the media thread may still run while the process ends.
    static Device* s_pDevice = new Device;
    return *s_pDevice;
}

void PostNotify(HWND hwnd, USHORT usCode, USHORT usUserParm, USHORT usDeviceID, USHORT usCommand)
{
    if (hwnd != NULLHANDLE) {
        WinPostMsg(hwnd, MM_MCINOTIFY, MPFROM2SHORT(usCode, usUserParm), MPFROM2SHORT(usDeviceID, usCommand));
    }
}

namespace {

// The media thread feeds the server's playback for the device, so the program's priority for its process tree
// (regular while a generator plays) passes it by (platform/dos/devicethread.h). Marked on the thread itself, before
// the first command goes on; the caller must not hold the loop's lock.
void MarkMediaThread(pa_threaded_mainloop* pLoop)
{
    static std::once_flag s_once;
    std::call_once(s_once, [pLoop] {
        static bool s_fMarked = false;  // under the loop's lock
        // The loop's own calls want its lock from any other thread; the wait gives it up for the callback.
        pa_threaded_mainloop_lock(pLoop);
        pa_threaded_mainloop_once_unlocked(
            pLoop,
            [](pa_threaded_mainloop* pLoopThere, void*) {
                vtx::dos::MarkDeviceThread();
                pa_threaded_mainloop_lock(pLoopThere);
                s_fMarked = true;
                pa_threaded_mainloop_signal(pLoopThere, 0);
                pa_threaded_mainloop_unlock(pLoopThere);
            },
            nullptr);
        while (!s_fMarked) {
            pa_threaded_mainloop_wait(pLoop);
        }
        pa_threaded_mainloop_unlock(pLoop);
    });
}

}  // namespace

}  // namespace vtx::mci

ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2, USHORT usUserParm)
{
    using namespace vtx::mci;
    pa_threaded_mainloop* pLoop = MediaLoop();
    if (pLoop == nullptr) {
        return MCIERR_DEVICE_NOT_READY;
    }
    MarkMediaThread(pLoop);
    // A command waiting on the server gives up the loop's lock while it waits; this one keeps a second command
    // from another thread (two threads that restart the device meet here) from changing the device under it.
    static std::mutex s_mutexCommands;
    std::lock_guard<std::mutex> lockCommands(s_mutexCommands);
    pa_threaded_mainloop_lock(pLoop);
    Device& dev = TheDevice();
    ULONG ulRc = MCIERR_SUCCESS;
    if (NamesNoDevice(usMessage) ? usDeviceID != 0 : usDeviceID == 0 || usDeviceID != dev.usDeviceID) {
        ulRc = MCIERR_INVALID_DEVICE_ID;
    } else {
        ulRc = Dispatch(dev, usMessage, ulParam1, pParam2, usUserParm);
    }
    // A run's own notification comes when the run ends; every other command's when it has been done.
    const bool fRunCommand = usMessage == MCI_PLAY || usMessage == MCI_RECORD;
    if (ulRc == MCIERR_SUCCESS && (ulParam1 & MCI_NOTIFY) != 0 && !fRunCommand) {
        PostNotify(BlockWindow(pParam2), MCI_NOTIFY_SUCCESSFUL, usUserParm,
                   usMessage == MCI_OPEN ? dev.usDeviceID : usDeviceID, usMessage);
    }
    pa_threaded_mainloop_unlock(pLoop);
    return ulRc;
}
