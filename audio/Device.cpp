// The waveaudio device: finding and opening it, its capabilities and connectors, the wave format, the volume,
// taking it back and closing it. Window thread.
#include "audio/Audio.h"
#include "audio/AudioInternal.h"

#include "core/AppState.h"
#include "core/Report.h"
#include "core/WindowData.h"

#include <cstring>

namespace {

// The high word of some MCI results describes the type of the returned value, so only the low word
// tells success: 0x00030000 gives 0, which is MCIERR_SUCCESS, though the whole value is not zero.
inline USHORT LowWord(ULONG ul)
{
    return static_cast<USHORT>(ul & 0xFFFF);
}

// Sends one connector request; a refusal is shown.
void EnableConnector(ULONG ulConnectorType)
{
    MCI_CONNECTOR_PARMS mciConnectorParms{};
    mciConnectorParms.ulConnectorType = ulConnectorType;
    SendDeviceCommand(pAppState->mciOpenParms.usDeviceID, MCI_CONNECTOR,
                      MCI_WAIT | MCI_ENABLE_CONNECTOR | MCI_CONNECTOR_TYPE, &mciConnectorParms);
}

// Sends the format held in AppState, so a caller changes the fields there and calls again to try
// another one. A failure is only returned, not shown, which lets SetWaveFormat fall back without a
// message for its first attempt.
ULONG SendWaveFormat()
{
    MCI_WAVE_SET_PARMS mciWaveSetParms{};
    mciWaveSetParms.usFormatTag = DATATYPE_WAVEFORM;
    mciWaveSetParms.usChannels = pAppState->usChannels;
    mciWaveSetParms.ulSamplesPerSec = pAppState->usSamplesPerSec;
    mciWaveSetParms.usBitsPerSample = pAppState->usBitsPerSample;
    ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_SET,
                                MCI_WAIT | MCI_WAVE_SET_SAMPLESPERSEC | MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS |
                                    MCI_WAVE_SET_BITSPERSAMPLE,
                                &mciWaveSetParms, 0);
    ulLastRc = ulRc;
    return ulRc;
}

}  // namespace

// The result is returned from the local copy: another command sent while the failure is on show
// may overwrite ulLastRc, but not what this caller gets.
ULONG SendDeviceCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulFlags, PVOID pParam)
{
    const ULONG ulRc = mciSendCommand(usDeviceID, usMessage, ulFlags, pParam, 0);
    ulLastRc = ulRc;
    if (ulRc != MCIERR_SUCCESS) {
        ShowMciError(ulRc);
    }
    return ulRc;
}

// Works in two steps, since the default device is reported by its install name while the open
// needs its ordinal: the first query gives the name, the second looks that name up. If the first
// fails the second is skipped, so one failure is shown and usDeviceOrd keeps its value. Both go to
// device 0 because nothing is open yet.
BOOL QueryDefaultWaveDevice()
{
    MCI_SYSINFO_DEFAULTDEVICE mciDefault{};
    mciDefault.usDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    MCI_SYSINFO_PARMS mciSysInfoParms{};
    mciSysInfoParms.ulItem = MCI_SYSINFO_QUERY_DEFAULT;
    mciSysInfoParms.pSysInfoParm = &mciDefault;
    ULONG ulRc = mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_ITEM, &mciSysInfoParms, 0);
    ulLastRc = ulRc;
    if (ulRc == MCIERR_SUCCESS) {
        MCI_SYSINFO_QUERY_NAME mciQueryName{};
        std::memcpy(mciQueryName.szInstallName, mciDefault.szInstallName, MAX_DEVICE_NAME);
        mciSysInfoParms.ulItem = MCI_SYSINFO_QUERY_NAMES;
        mciSysInfoParms.pSysInfoParm = &mciQueryName;
        ulRc = mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_ITEM, &mciSysInfoParms, 0);
        ulLastRc = ulRc;
        if (ulRc == MCIERR_SUCCESS) {
            pAppState->usDeviceOrd = mciQueryName.usDeviceOrd;
        }
    }
    if (ulRc != MCIERR_SUCCESS) {
        ShowMciError(ulRc);
        return FALSE;
    }
    return TRUE;
}

void OpenWaveDevice(HWND hwndClient)
{
    // The list has to hold valid instructions before the open, which hands its address to the
    // device.
    BuildCapturePlaylist(cbCaptureBuffer);

    MCI_OPEN_PARMS& mciOpenParms = pAppState->mciOpenParms;
    mciOpenParms.hwndCallback = hwndClient;
    // With MCI_OPEN_TYPE_ID this field is no string but a number in a pointer: the device type in
    // the low word, the ordinal in the high word. Ordinal 2 adds 0x20000 to the type.
    mciOpenParms.pszDeviceType = reinterpret_cast<PSZ>(static_cast<ULONG_PTR>(MCI_DEVTYPE_WAVEFORM_AUDIO) |
                                                       (static_cast<ULONG_PTR>(pAppState->usDeviceOrd) << 16));
    // MCI_OPEN_PLAYLIST makes the element name the address of the playlist in memory, so Playlist
    // must stay in place for as long as the device is open.
    mciOpenParms.pszElementName = reinterpret_cast<PSZ>(&Playlist[0]);
    mciOpenParms.pszAlias = nullptr;
    if (SendDeviceCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE,
                          &mciOpenParms) == MCIERR_SUCCESS) {
        // StartAudio sets up and starts the device only when this is set, and ShutdownApplication
        // stops and closes it only then.
        pAppState->fDeviceOpen = TRUE;
    }

    // Sent whatever the open gave: a failed open shows these failures too.
    MCI_SET_PARMS mciSetParms{};
    mciSetParms.ulTimeFormat = MCI_FORMAT_MILLISECONDS;
    SendDeviceCommand(mciOpenParms.usDeviceID, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, &mciSetParms);

    MCI_GENERIC_PARMS mciGenericParms{};
    mciGenericParms.hwndCallback = hwndClient;
    // The open was shareable, so other programs may take the device later; AcquireDevice then
    // takes it back.
    SendDeviceCommand(mciOpenParms.usDeviceID, MCI_ACQUIREDEVICE, MCI_WAIT | MCI_EXCLUSIVE_INSTANCE, &mciGenericParms);
}

// Fills the capability flags and connector counts that EnableConnectors, SetWaveFormat and
// StartAudio decide by, so it runs after the open and before them. A failed query is shown and the
// next one still goes out.
void QueryDeviceCaps()
{
    struct CapsQuery {
        ULONG ulItem;
        BOOL* pfAnswer;
    };
    // A null answer pointer means that the query is sent and its failure shown, but its answer is
    // not kept. A flag whose query fails keeps its earlier value.
    const CapsQuery aQueries[] = {
        {MCI_GETDEVCAPS_HAS_AUDIO, &pAppState->fHasAudio},
        {MCI_GETDEVCAPS_CAN_STREAM, nullptr},
        {MCI_GETDEVCAPS_CAN_RECORD, &pAppState->fCanRecord},
        {MCI_GETDEVCAPS_CAN_PLAY, &pAppState->fCanPlay},
    };
    for (const CapsQuery& query : aQueries) {
        MCI_GETDEVCAPS_PARMS mciCapsParms{};
        mciCapsParms.ulItem = query.ulItem;
        ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM,
                                    &mciCapsParms, 0);
        ulLastRc = ulRc;
        if (LowWord(ulRc) != MCIERR_SUCCESS) {
            ShowMciError(ulRc);
        } else if (query.pfAnswer != nullptr) {
            *query.pfAnswer = mciCapsParms.ulReturn;
        }
    }

    struct ConnectorQuery {
        ULONG ulConnectorType;
        USHORT* pusCount;
    };
    // Unlike the flags above, a count whose query fails becomes 0, and the connector then counts
    // as absent.
    const ConnectorQuery aConnectors[] = {
        {MCI_MICROPHONE_CONNECTOR, &pAppState->usMicConnectors},
        {MCI_LINE_IN_CONNECTOR, &pAppState->usLineInConnectors},
        {MCI_LINE_OUT_CONNECTOR, &pAppState->usLineOutConnectors},
        {MCI_SPEAKERS_CONNECTOR, &pAppState->usSpeakerConnectors},
    };
    for (const ConnectorQuery& query : aConnectors) {
        MCI_CONNECTORINFO_PARMS mciConnectorInfoParms{};
        // Connectors are counted on the amplifier-mixer device type, not on the open wave device,
        // hence device 0 in the command.
        mciConnectorInfoParms.ulDeviceTypeID = MCI_DEVTYPE_AUDIO_AMPMIX;
        mciConnectorInfoParms.ulConnectorType = query.ulConnectorType;
        ULONG ulRc = mciSendCommand(0, MCI_CONNECTORINFO, MCI_WAIT | MCI_CONNECTOR_TYPE | MCI_ENUMERATE_CONNECTORS,
                                    &mciConnectorInfoParms, 0);
        ulLastRc = ulRc;
        if (LowWord(ulRc) != MCIERR_SUCCESS) {
            ShowMciError(ulRc);
            *query.pusCount = 0;
        } else {
            *query.pusCount = static_cast<USHORT>(mciConnectorInfoParms.ulReturn);
        }
    }

    pAppState->ulScopeDivisor = pAppState->usBitsPerSample == 16 ? 65535 : 256;
}

// The two input conditions exclude each other, so at most one input is enabled. The stored choice
// is not replaced by the other input: with fMicrophone set and no microphone connector, neither is
// enabled, even if there is a line input. The outputs do not depend on that choice.
void EnableConnectors()
{
    if (pAppState->usMicConnectors != 0 && pAppState->fHasAudio && pWindowData->fMicrophone) {
        EnableConnector(MCI_MICROPHONE_CONNECTOR);
    }
    if (pAppState->usLineInConnectors != 0 && pAppState->fHasAudio && !pWindowData->fMicrophone) {
        EnableConnector(MCI_LINE_IN_CONNECTOR);
    }
    if (pAppState->usSpeakerConnectors != 0) {
        EnableConnector(MCI_SPEAKERS_CONNECTOR);
    }
    if (pAppState->usLineOutConnectors != 0) {
        EnableConnector(MCI_LINE_OUT_CONNECTOR);
    }
}

// Needs the counts and flags from QueryDeviceCaps. With an input present it asks for one channel
// at the stored rate, then at 44100, then at 22050: a stored 11025 that is refused leads to 44100,
// and only a second refusal is shown and leads to 22050. Without an input no format is sent and
// just the volume is set.
ULONG SetWaveFormat()
{
    // Without a known master volume the device plays at full scale.
    MCI_MASTERAUDIO_PARMS mciMasterParms{};
    mciMasterParms.ulReturn = 100;
    if ((pAppState->usLineInConnectors != 0 || pAppState->usMicConnectors != 0) && pAppState->fHasAudio) {
        ulLastRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_MASTERAUDIO,
                                  MCI_WAIT | MCI_MASTERVOL | MCI_QUERYCURRENTSETTING, &mciMasterParms, 0);
        // Replaces the two channels set by InitApplication, and stays in AppState for whoever
        // reads the format later.
        pAppState->usChannels = 1;
        if (SendWaveFormat() != MCIERR_SUCCESS) {
            pAppState->usSamplesPerSec = 44100;
            ULONG ulRc = SendWaveFormat();
            if (ulRc != MCIERR_SUCCESS) {
                ShowMciError(ulRc);
                // Each fallback rate is written to AppState before it is sent, so the field holds
                // the rate last asked for.
                pAppState->usSamplesPerSec = 22050;
                ulRc = SendWaveFormat();
                if (ulRc != MCIERR_SUCCESS) {
                    ShowMciError(ulRc);
                }
            }
        }
    }
    SetVolume(mciMasterParms.ulReturn);
    return ulLastRc;
}

// The choice goes into the settings record even if the device refuses the connector, and
// EnableConnectors goes by it at the next start if the settings are saved.
void SelectInput(BOOL fMicrophone)
{
    pWindowData->fMicrophone = fMicrophone ? 1 : 0;
    EnableConnector(fMicrophone ? MCI_MICROPHONE_CONNECTOR : MCI_LINE_IN_CONNECTOR);
}

ULONG QueryInputInUse()
{
    MCI_CONNECTOR_PARMS mciConnectorParms{};
    const ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_CONNECTOR,
                                      MCI_WAIT | MCI_QUERYCURRENTSETTING, &mciConnectorParms, 0);
    ulLastRc = ulRc;
    return ulRc == MCIERR_SUCCESS ? mciConnectorParms.ulReturn : 0;
}

// Sets all channels to one level, where 100 is full scale. A failure is kept in ulLastRc but not
// shown.
void SetVolume(ULONG ulLevel)
{
    MCI_SET_PARMS mciSetParms{};
    mciSetParms.ulAudio = MCI_SET_AUDIO_ALL;
    mciSetParms.ulLevel = ulLevel;
    ulLastRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_SET, MCI_WAIT | MCI_SET_AUDIO | MCI_SET_VOLUME,
                              &mciSetParms, 0);
}

void AcquireDevice(HWND hwnd)
{
    // Every activation tries again while the device is gone, but only the first failure is shown: each box's end
    // hands the activation back to the display, which would otherwise open the next box at once, and with a
    // server that stays away a box would always hold the keyboard (F3 with it). A take-back that works shows
    // the next loss's failure again.
    static bool s_fFailureShown = false;
    MCI_GENERIC_PARMS mciGenericParms{};
    mciGenericParms.hwndCallback = hwnd;
    const ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_ACQUIREDEVICE, MCI_NOTIFY | MCI_WAIT,
                                      &mciGenericParms, 0);
    ulLastRc = ulRc;
    if (ulRc == MCIERR_SUCCESS) {
        // Cleared before the resumed start, which reports a failure of its own through
        // StartCapture or StartPlayback.
        s_fFailureShown = false;
        ResumeRefusedStart();
    } else if (!s_fFailureShown) {
        // Set before the box appears, because closing the box activates the display and leads back
        // here; with the flag still false that call would open another box.
        s_fFailureShown = true;
        ShowMciError(ulRc);
    }
}

// Expects the device to be stopped already and the client window to exist still. The release comes
// before the close because it needs the open device's ID, and MCI_RETURN_RESOURCE lets the
// instance that had the device before get it back.
void CloseWaveDevice()
{
    MCI_GENERIC_PARMS mciGenericParms{};
    mciGenericParms.hwndCallback = pAppState->hwndClient;
    SendDeviceCommand(pAppState->mciOpenParms.usDeviceID, MCI_RELEASEDEVICE, MCI_WAIT | MCI_RETURN_RESOURCE,
                      &mciGenericParms);
    SendDeviceCommand(pAppState->mciOpenParms.usDeviceID, MCI_CLOSE, MCI_WAIT, &mciGenericParms);
    pAppState->mciOpenParms.usDeviceID = 0;
}
