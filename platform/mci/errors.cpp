// mciGetErrorString: our own texts for the MCI error codes. Any thread; no state.
#include "platform/mci/mci.h"

#include <cstring>

namespace {

// Turns an MCI result code into a short English sentence. A constant table pairs each code with
// its text, and the lookup scans it from the top, comparing only the low word of the caller's
// value, then copies the match into the caller's buffer, cut to size.
struct ErrorText {
    ULONG code;
    const char* pszText;
};

// Row order does not affect the result, since no code appears twice. A code without a row, such as
// MCIERR_BASE itself, is reported as unrecognized.
constexpr ErrorText kTexts[] = {
    {MCIERR_SUCCESS, "The command completed."},
    {MCIERR_INVALID_DEVICE_ID, "The device ID does not name an open device."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The device does not know this command."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot do what the command asks."},
    {MCIERR_INVALID_FLAG, "The command was given a flag it does not take."},
    {MCIERR_MISSING_PARAMETER, "The command needs a parameter block it was not given."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory for the command."},
    {MCIERR_INVALID_BUFFER, "A buffer given to the command is not usable."},
    {MCIERR_DEVICE_NOT_READY, "The audio device is not ready."},
    {MCIERR_DEVICE_LOCKED, "Another application is using the audio device."},
    {MCIERR_NO_CONNECTION, "No sound server is answering."},
    {MCIERR_CONNECTION_LOST, "The connection to the sound server was lost."},
    {MCIERR_NO_DEFAULT_DEVICE, "The sound server has no default input or output."},
    {MCIERR_INVALID_CONNECTOR_TYPE, "The device has no connector of that type."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The audio device could not be opened."},
    {MCIERR_INVALID_PLAYLIST, "The playlist holds an instruction the device cannot run."},
    {MCIERR_DRIVER_INTERNAL, "The sound server refused the request."},
    {MCIERR_TIMEOUT, "The sound server did not answer in time."},
    {MCIERR_INVALID_DEVICE_NAME, "There is no audio device of that name."},
    {MCIERR_INVALID_DEVICE_TYPE, "There is no audio device of that type or ordinal."},
    {MCIERR_INVALID_ITEM, "The device cannot answer that query."},
    {MCIERR_DEVICE_LOST, "The audio device was lost; it is taken back when the window is activated."},
    {MCIERR_FORMAT_REFUSED, "The sound server refused the wave format."},
    {MCIERR_UNSUPP_SAMPLESPERSEC, "The device does not support this sample rate."},
    {MCIERR_UNSUPP_BITSPERSAMPLE, "The device does not support this number of bits per sample."},
    {MCIERR_UNSUPP_CHANNELS, "The device does not support this number of channels."},
};

}  // namespace

ULONG mciGetErrorString(ULONG ulError, PSZ pszText, USHORT cchText)
{
    // A zero size must stop here: cchText - 1 would become -1, a huge count for strncpy, and the
    // terminator would land before the buffer.
    if (pszText == nullptr || cchText == 0) {
        return MCIERR_INVALID_BUFFER;
    }
    for (const auto& entry : kTexts) {
        // Bits above the low word are ignored, so 0x0001138A finds the text of 0x138A, which is
        // 5002.
        if (entry.code == (ulError & 0xFFFF)) {
            // strncpy adds no terminator when the text is cut, hence the next store: with cchText
            // 8, "The command completed." becomes "The com". Shorter texts are zero-padded, so all
            // cchText bytes get written.
            std::strncpy(pszText, entry.pszText, cchText - 1);
            pszText[cchText - 1] = '\0';
            return MCIERR_SUCCESS;
        }
    }
    // The caller's buffer is left untouched on this path.
    return MCIERR_UNRECOGNIZED_COMMAND;
}
