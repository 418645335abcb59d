// The device's playlist in its two forms, and starting, stopping and rewinding the device. Window thread; the
// device reads the list on the media thread while it runs.
#include "audio/Audio.h"
#include "audio/AudioInternal.h"

#include "core/AppState.h"
#include "core/Report.h"

#include <atomic>

PlaylistInstruction Playlist[cPlaylistEntries];

namespace {

// The start the device refused because it was lost (MCI_RECORD or MCI_PLAY, 0 for none). Taking the device back
// resumes only the run it lost; a function switched to while it was gone stopped that run and was refused, and
// is started once the device is back. A later stop withdraws it. Window thread.
std::atomic<USHORT> usRefusedStart{0};

// A start is noted before its failure is shown: the device may be taken back while the box is up, and the take-back
// then starts what was refused (the checked send of AudioInternal.h would show the box first).
void NoteStart(USHORT usCommand, ULONG ulRc)
{
    usRefusedStart = (ulRc & 0xFFFF) == MCIERR_DEVICE_LOST ? usCommand : USHORT(0);
}

ULONG_PTR SampleAddress(const void* pv)
{
    return reinterpret_cast<ULONG_PTR>(pv);
}

// Word by word and atomic: the device reads the list on the media thread, and the window thread rewrites
// entries of a list the device may still hold (the trace request while a run goes on). The device may then run
// a pass over entries of both forms, each a valid instruction, but never reads a torn word.
void SetEntry(int iEntry, ULONG ulOpcode, ULONG_PTR ulOperand1, ULONG_PTR ulOperand2)
{
    StoreShared(Playlist[iEntry].ulOperand1, ulOperand1);
    StoreShared(Playlist[iEntry].ulOperand2, ulOperand2);
    StoreShared(Playlist[iEntry].ulOperand3, ULONG_PTR{0});
    StoreShared(Playlist[iEntry].ulOpcode, static_cast<ULONG_PTR>(ulOpcode));
}

// The opcode of entry 1 is the one word the program changes while the device reads the list. It is the trace
// request only in the playback form; in the capture form entry 1 records the first buffer, and a request made
// then (the control panel asks on every resize, whatever plays) must not turn it into a message.
void StoreTraceOpcode(ULONG ulOpcode)
{
    if (LoadShared(Playlist[1].ulOpcode) == DATA_OPERATION) {
        return;
    }
    StoreShared(Playlist[1].ulOpcode, static_cast<ULONG_PTR>(ulOpcode));
}

void BuildPlaybackPlaylist()
{
    SetEntry(0, MESSAGE_OPERATION, 0, ulMsgPlaybackStart);
    SetEntry(1, MESSAGE_OPERATION, 0, ulMsgTrace);
    if (pAppState->usFunction == usFunctionNoise) {
        SetEntry(2, DATA_OPERATION, SampleAddress(pSampleStore->asNoise), cbNoiseBuffer);
    } else {
        // The part of the buffer that holds whole periods of its tone; a buffer never generated loops whole.
        const USHORT usBuffer = pAppState->usCurBuffer % 3;
        const USHORT cLoop = LoadShared(pAppState->ausSineLoop[usBuffer]);
        const ULONG cbLoop = cLoop != 0 ? 2u * cLoop : cbCaptureBuffer;
        SetEntry(2, DATA_OPERATION, SampleAddress(pSampleStore->asSine[usBuffer]), cbLoop);
    }
    SetEntry(3, BRANCH_OPERATION, 0, 1);
    for (int iEntry = 4; iEntry < 8; ++iEntry) {
        SetEntry(iEntry, NOP_OPERATION, 0, 0);
    }
    SetEntry(8, MESSAGE_OPERATION, 0, ulMsgListEnd);
    SetEntry(9, EXIT_OPERATION, 0, 0);
}

}  // namespace

void BuildCapturePlaylist(ULONG cbFirst)
{
    SetEntry(0, NOP_OPERATION, 0, 0);
    SetEntry(1, DATA_OPERATION, SampleAddress(pSampleStore->asCapture[0]), cbFirst);
    SetEntry(2, MESSAGE_OPERATION, 0, ulMsgCaptureBuffer0);
    SetEntry(3, DATA_OPERATION, SampleAddress(pSampleStore->asCapture[1]), cbCaptureBuffer);
    SetEntry(4, MESSAGE_OPERATION, 0, ulMsgCaptureBuffer0 + 1);
    SetEntry(5, DATA_OPERATION, SampleAddress(pSampleStore->asCapture[2]), cbCaptureBuffer);
    SetEntry(6, MESSAGE_OPERATION, 0, ulMsgCaptureBuffer0 + 2);
    SetEntry(7, BRANCH_OPERATION, 0, 3);
    SetEntry(8, MESSAGE_OPERATION, 0, ulMsgListEnd);
    SetEntry(9, EXIT_OPERATION, 0, 0);
}

ULONG CaptureBytes(USHORT usBuffer)
{
    return static_cast<ULONG>(LoadShared(Playlist[1 + 2 * usBuffer].ulOperand3));
}

void StartCapture()
{
    BuildCapturePlaylist(cbFirstCapture);
    MCI_RECORD_PARMS mciRecordParms{};
    mciRecordParms.hwndCallback = pAppState->hwndClient;
    ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_RECORD, MCI_NOTIFY, &mciRecordParms, 0);
    ulLastRc = ulRc;
    NoteStart(MCI_RECORD, ulRc);
    if (ulRc != MCIERR_SUCCESS) {
        ShowMciError(ulRc);
    }
}

void StartPlayback()
{
    BuildPlaybackPlaylist();
    MCI_PLAY_PARMS mciPlayParms{};
    mciPlayParms.hwndCallback = pAppState->hwndClient;
    ULONG ulRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_PLAY, MCI_NOTIFY, &mciPlayParms, 0);
    ulLastRc = ulRc;
    NoteStart(MCI_PLAY, ulRc);
    if (ulRc != MCIERR_SUCCESS) {
        ShowMciError(ulRc);
    }
}

void StopAudio()
{
    usRefusedStart = 0;
    MCI_GENERIC_PARMS mciGenericParms{};
    SendDeviceCommand(pAppState->mciOpenParms.usDeviceID, MCI_STOP, MCI_WAIT, &mciGenericParms);
}

void ResumeRefusedStart()
{
    switch (usRefusedStart.exchange(0)) {
    case MCI_RECORD: StartCapture(); break;
    case MCI_PLAY: StartPlayback(); break;
    default: break;
    }
}

void RewindAudio()
{
    ulLastRc = mciSendCommand(pAppState->mciOpenParms.usDeviceID, MCI_SEEK, MCI_TO_START, &pAppState->mciOpenParms, 0);
}

void ArmTraceMessage()
{
    StoreTraceOpcode(MESSAGE_OPERATION);
}

void DisarmTraceMessage()
{
    StoreTraceOpcode(NOP_OPERATION);
}
