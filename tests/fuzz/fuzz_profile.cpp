// Fuzz entry for the profile store: the input is a whole Voltrix.INI. One thread.
//
// Every input is opened, queried for a few application and key names (sizes, exact buffers, buffers one byte short,
// the settings record's 132 bytes) and then written as the Exit command writes it. The properties: no query writes
// past its buffer or succeeds with a buffer too small; after the write the record reads back unchanged, every other
// probed value reads as before, every line the write did not change is still there byte for byte and in order, no
// temporary file is left, and writing the same record again changes nothing; a value written to another section
// afterwards keeps the record and every other line as well.
#include "platform/prf/prf.h"
#include "tests/fuzz/ScratchFile.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Probe {
    const char* pszApp;
    const char* pszKey;
};

// The record's own name first; the others stand for the sections and keys of other programs.
constexpr Probe aProbes[] = {
    {"VOLTRIX", "WindowData"}, {"VOLTRIX", "Extra"}, {"OTHER", "Name"}, {"OTHER", "WindowData"}, {"A", "K"},
};
constexpr ULONG cbRecord = 132;

// The value's bytes, or nullopt when the query fails. Buffers are exactly sized heap blocks, so a write one
// byte past them is caught by AddressSanitizer.
std::optional<std::vector<BYTE>> Query(HINI hini, const Probe& probe)
{
    ULONG cbSize = 0xDEADBEEF;
    BOOL fSized = PrfQueryProfileData(hini, probe.pszApp, probe.pszKey, nullptr, &cbSize);
    if (!fSized) {
        return std::nullopt;
    }
    fuzz::Check(cbSize <= 1024 * 1024, "a size query gives a size no file of ours can hold");
    // new[] gives a block of its own even for 0 bytes (a null buffer would be a size query).
    std::unique_ptr<BYTE[]> value(new BYTE[cbSize]);
    ULONG cb = cbSize;
    fuzz::Check(PrfQueryProfileData(hini, probe.pszApp, probe.pszKey, value.get(), &cb) && cb == cbSize,
                "a value does not fit the size its size query gave");
    if (cbSize > 0) {
        std::unique_ptr<BYTE[]> shortBuffer(new BYTE[cbSize - 1]);
        std::memset(shortBuffer.get(), 0xA5, cbSize - 1);
        ULONG cbShort = cbSize - 1;
        fuzz::Check(!PrfQueryProfileData(hini, probe.pszApp, probe.pszKey, shortBuffer.get(), &cbShort),
                    "a value one byte longer than the buffer was accepted");
        for (ULONG i = 0; i + 1 < cbSize; ++i) {
            fuzz::Check(shortBuffer[i] == 0xA5, "a value that did not fit was partly copied");
        }
    }
    return std::vector<BYTE>(value.get(), value.get() + cbSize);
}

// The lines as the store reads them: split at line feeds, a last line without one counts as a line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// After one write, the old lines with the entry line replaced, inserted, or appended in a new section (after a
// blank line) must give the new lines.
bool OnlyTheEntryChanged(const std::vector<std::string>& before, const std::vector<std::string>& after,
                         const std::string& section, const std::string& entry)
{
    if (after.size() == before.size()) {
        size_t cDiffer = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                ++cDiffer;
                if (after[i] != entry) {
                    return false;
                }
            }
        }
        return cDiffer <= 1;
    }
    if (after.size() == before.size() + 1) {
        for (size_t k = 0; k < after.size(); ++k) {
            if (after[k] != entry) {
                continue;
            }
            std::vector<std::string> rest = after;
            rest.erase(rest.begin() + static_cast<long>(k));
            if (rest == before) {
                return true;
            }
        }
    }
    for (size_t cAdded : {2, 3}) {
        if (after.size() != before.size() + cAdded || after.back() != entry || after[after.size() - 2] != section) {
            continue;
        }
        if (cAdded == 3 && !after[before.size()].empty()) {
            continue;
        }
        if (std::equal(before.begin(), before.end(), after.begin())) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData)
{
    const std::string path = fuzz::ScratchFolder() + "/Voltrix.INI";
    fuzz::WriteWhole(path, pbData, cbData);
    const std::string before(reinterpret_cast<const char*>(pbData), cbData);

    HINI hini = PrfOpenProfile(1, path.c_str());
    if (hini == NULLHANDLE) {
        fuzz::Check(cbData > 1024 * 1024, "a readable file under the size limit was refused");
        return 0;
    }

    std::vector<std::optional<std::vector<BYTE>>> valuesBefore;
    for (const Probe& probe : aProbes) {
        valuesBefore.push_back(Query(hini, probe));
    }

    // The start-up read: a fixed 132-byte buffer.
    std::vector<BYTE> record(cbRecord);
    ULONG cb = cbRecord;
    BOOL fRead = PrfQueryProfileData(hini, "VOLTRIX", "WindowData", record.data(), &cb);
    fuzz::Check(fRead == (valuesBefore[0] && valuesBefore[0]->size() <= cbRecord),
                "the record read disagrees with its size");

    // The Exit command's write, of a record that tells its bytes apart.
    for (ULONG i = 0; i < cbRecord; ++i) {
        record[i] = static_cast<BYTE>(i * 7 + 3);
    }
    fuzz::Check(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", record.data(), cbRecord),
                "the record could not be written over a readable profile");
    const std::string after = fuzz::ReadWhole(path);

    auto back = Query(hini, aProbes[0]);
    fuzz::Check(back && *back == record, "the record written does not read back");
    for (size_t i = 1; i < std::size(aProbes); ++i) {
        fuzz::Check(Query(hini, aProbes[i]) == valuesBefore[i], "writing the record changed another value");
    }

    static const std::string entry = [] {
        std::string text = "WindowData=";
        for (ULONG i = 0; i < cbRecord; ++i) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            BYTE b = static_cast<BYTE>(i * 7 + 3);
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
        return text;
    }();
    fuzz::Check(OnlyTheEntryChanged(Lines(before), Lines(after), "[VOLTRIX]", entry),
                "the write changed a line it should have kept");

    size_t cFiles = 0;
    for (const auto& file : std::filesystem::directory_iterator(fuzz::ScratchFolder())) {
        (void)file;
        ++cFiles;
    }
    fuzz::Check(cFiles == 1, "a temporary file was left beside the profile");

    fuzz::Check(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", record.data(), cbRecord), "the second write failed");
    fuzz::Check(fuzz::ReadWhole(path) == after, "writing the same record twice changed the file");

    // Another program's value, written after the record: the record and the rest stay as they are.
    const BYTE abName[] = {0x00, 0x5B, 0x0A};
    fuzz::Check(PrfWriteProfileData(hini, "OTHER", "Name", abName, sizeof abName),
                "another section's value was refused");
    fuzz::Check(OnlyTheEntryChanged(Lines(after), Lines(fuzz::ReadWhole(path)), "[OTHER]", "Name=005B0A"),
                "writing another section's value changed a line it should have kept");
    fuzz::Check(Query(hini, aProbes[0]) == back, "writing another section's value changed the record");
    fuzz::Check(Query(hini, aProbes[2]) == std::vector<BYTE>(abName, abName + sizeof abName),
                "another section's value does not read back");

    fuzz::Check(PrfCloseProfile(hini), "the handle did not close");
    return 0;
}
