// Fuzz entry for the message file reader: the input is a whole Voltrix.MSG. One thread.
//
// Each of the program's message numbers (and a few it never asks for) is looked up with buffers of 0, 1, 2, 80
// (the reporter's) and 8192 bytes, each an exactly sized heap block, so a write past it is caught by
// AddressSanitizer. The results are compared with a plain model of the file format: the first line of the form
// "VTXnnnnT: text" with the number wins, its text (without the line end, trailing CRs and one blank after the
// colon) comes back with CR LF, cut at the buffer with ERROR_MR_MSG_TOO_LONG; lines longer than the reader's
// limit never match.
#include "platform/msg/msg.h"
#include "tests/fuzz/ScratchFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLine = 4096;  // the reader's longest line, without its line feed
constexpr ULONG aulNumbers[] = {3, 4, 20, 22, 30, 31, 50, 0, 9999};
constexpr ULONG acbBuffers[] = {0, 1, 2, 80, 8192};

// The text with its CR LF that the file holds for the number, or nullopt.
std::optional<std::string> Model(const std::string& file, ULONG ulNumber)
{
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos) {
            end = file.size();
        }
        std::string line = file.substr(start, end - start);
        start = end + 1;
        if (line.size() > kMaxLine) {
            continue;
        }
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() < 9 || line.compare(0, 3, "VTX") != 0 || line[8] != ':' ||
            (line[7] != 'E' && line[7] != 'W' && line[7] != 'I')) {
            continue;
        }
        ULONG ulLine = 0;
        bool fDigits = true;
        for (size_t i = 3; i < 7; ++i) {
            fDigits = fDigits && line[i] >= '0' && line[i] <= '9';
            ulLine = ulLine * 10 + static_cast<ULONG>(line[i] - '0');
        }
        if (!fDigits || ulLine != ulNumber) {
            continue;
        }
        size_t text = line.size() > 9 && line[9] == ' ' ? 10 : 9;
        return line.substr(text) + "\r\n";
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData)
{
    const std::string path = fuzz::ScratchFolder() + "/Voltrix.MSG";
    fuzz::WriteWhole(path, pbData, cbData);
    const std::string file(reinterpret_cast<const char*>(pbData), cbData);

    for (ULONG ulNumber : aulNumbers) {
        const std::optional<std::string> expected = Model(file, ulNumber);
        for (ULONG cbBuf : acbBuffers) {
            // Exactly sized blocks; new[] of 0 bytes is still a block of its own, and touching it is an overflow.
            std::unique_ptr<char[]> buffer(new char[cbBuf]);
            ULONG cbMsg = 0xDEADBEEF;
            APIRET rc = DosGetMessage(nullptr, 0, buffer.get(), cbBuf, ulNumber, path.c_str(), &cbMsg);
            std::string got(buffer.get(), std::min<ULONG>(cbMsg, cbBuf));
            fuzz::Check(cbMsg <= cbBuf, "the length given exceeds the buffer");
            if (!expected) {
                fuzz::Check(rc == ERROR_MR_MID_NOT_FOUND && cbMsg == 0, "a number the file does not hold was found");
                continue;
            }
            if (expected->size() <= cbBuf) {
                fuzz::Check(rc == NO_ERROR, "a message that fits was not returned whole");
                fuzz::Check(got == *expected, "the message text differs from the file's");
            } else {
                fuzz::Check(rc == ERROR_MR_MSG_TOO_LONG, "a message longer than the buffer was not reported so");
                fuzz::Check(got == expected->substr(0, cbBuf), "a cut message is not the text's start");
            }
        }
    }

    // Arguments the reporter never passes are refused without touching anything.
    char ach[4] = {'a', 'b', 'c', 'd'};
    ULONG cbMsg = 7;
    PCSZ apszTable[] = {"x"};
    fuzz::Check(DosGetMessage(apszTable, 1, ach, sizeof ach, 22, path.c_str(), &cbMsg) == ERROR_INVALID_PARAMETER &&
                    cbMsg == 7 && std::memcmp(ach, "abcd", 4) == 0,
                "insertion texts were not refused");
    return 0;
}
