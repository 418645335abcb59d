// Profile store on a UTF-8 text file:
//
//   [APPLICATION]
//   Key=0A0B0C...
//
// Any thread; the handle table is guarded by one lock, and each call works on the file alone. Writes keep
// every line they do not change, byte for byte, so other programs' sections and comments survive. Files
// larger than the profile can sensibly be are refused rather than read or rewritten.
#include "platform/prf/prf.h"

#include "platform/win/errorinfo.h"
#include "platform/win/win.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr off_t kMaxFileSize = 1024 * 1024;

std::mutex g_lock;
std::map<HINI, std::string>& Table()
{
    static std::map<HINI, std::string> table;
    return table;
}
HINI g_nextHini = 1;

std::optional<std::string> PathOf(HINI hini)
{
    std::lock_guard guard(g_lock);
    auto it = Table().find(hini);
    if (it == Table().end()) {
        return std::nullopt;
    }
    return it->second;
}

// The file's lines without their line feeds; an absent file has none. nullopt when it cannot be read whole.
// A carriage return before the line feed stays in the line, so a write gives back a CR LF file's unchanged lines
// as they were; the parsing trims it like a blank.
std::optional<std::vector<std::string>> ReadLines(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? std::optional(std::vector<std::string>()) : std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(std::move(line));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsSectionLine(const std::string& line, std::string* pName)
{
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') {
        return false;
    }
    *pName = t.substr(1, t.size() - 2);
    return true;
}

bool IsKeyLine(const std::string& line, const std::string& key, std::string* pValue)
{
    size_t eq = line.find('=');
    if (eq == std::string::npos || Trim(line.substr(0, eq)) != key) {
        return false;
    }
    *pValue = Trim(line.substr(eq + 1));
    return true;
}

// Where the key's line is (or -1), and where a new key line would go in the section (or -1: no section).
struct Place {
    long lKey = -1;
    long lInsert = -1;
};

Place Locate(const std::vector<std::string>& lines, const std::string& app, const std::string& key, std::string* pValue)
{
    Place place;
    bool fInSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (IsSectionLine(lines[i], &name)) {
            fInSection = (name == app);
            if (fInSection && place.lInsert < 0) {
                place.lInsert = static_cast<long>(i) + 1;
            }
            continue;
        }
        if (!fInSection) {
            continue;
        }
        if (!Trim(lines[i]).empty()) {
            place.lInsert = static_cast<long>(i) + 1;
        }
        if (place.lKey < 0 && IsKeyLine(lines[i], key, pValue)) {
            place.lKey = static_cast<long>(i);
        }
    }
    return place;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

std::optional<std::vector<BYTE>> FromHex(const std::string& text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<BYTE> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = HexDigit(text[2 * i]);
        int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<BYTE>(hi * 16 + lo);
    }
    return bytes;
}

std::string ToHex(const BYTE* pb, ULONG cb)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * static_cast<size_t>(cb));
    for (ULONG i = 0; i < cb; ++i) {
        text += kDigits[pb[i] >> 4];
        text += kDigits[pb[i] & 15];
    }
    return text;
}

bool ValidName(PCSZ psz)
{
    if (psz == nullptr || *psz == '\0') {
        return false;
    }
    std::string name(psz);
    return name.find_first_of("[]=\r\n") == std::string::npos && Trim(name) == name;
}

// The file a write replaces: the profile itself, or where its symbolic link points (a profile kept in a dotfile
// folder and linked in stays a link; the file it names is replaced).
std::string WriteTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    if (char* pszReal = realpath(path.c_str(), nullptr)) {
        std::string target(pszReal);
        std::free(pszReal);
        return target;
    }
    // A link to a file not yet made: the file it names, beside the link when the name is relative.
    std::string link(PATH_MAX, '\0');
    const ssize_t cch = readlink(path.c_str(), link.data(), link.size() - 1);
    if (cch <= 0) {
        return path;
    }
    link.resize(static_cast<size_t>(cch));
    return link.front() == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
}

// A new temporary file beside path, created with the mode a new file of the person's gets (0666 less the umask).
int CreateTemporary(const std::string& path, std::string* pTmp)
{
    static std::atomic<unsigned> s_serial{0};
    for (int i = 0; i < 100; ++i) {
        *pTmp = path + "." + std::to_string(getpid()) + "." + std::to_string(s_serial++);
        const int fd = open(pTmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes the lines to a temporary file beside the profile and renames it over the profile, then syncs the folder
// so that the rename itself survives a crash. 0, or the errno of the step that failed.
int ReplaceFile(const std::string& profile, const std::vector<std::string>& lines)
{
    const std::string path = WriteTarget(profile);
    std::string tmp;
    int fd = CreateTemporary(path, &tmp);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);  // an existing profile keeps its mode
    }
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    int err = 0;
    for (size_t done = 0; err == 0 && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        err = n > 0 ? 0 : n < 0 ? errno : ENOSPC;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (err == 0 && fsync(fd) != 0) {
        err = errno;
    }
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        unlink(tmp.c_str());
        return err;
    }
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int fdFolder = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        fsync(fdFolder);
        close(fdFolder);
    }
    return 0;
}

// A failed write is told to the window layer's error record, for the reporter: the file's name and why.
BOOL WriteFailed(const std::string& path, const std::string& why)
{
    const std::string text = path.substr(path.rfind('/') + 1) + ": " + why;
    vtx::win::SetLastError(NULLHANDLE, PMERR_PROFILE_NOT_WRITTEN, text.c_str());
    return FALSE;
}

}  // namespace

HINI PrfOpenProfile(HAB /*hab*/, PCSZ pszFileName)
{
    if (pszFileName == nullptr || *pszFileName == '\0') {
        return NULLHANDLE;
    }
    std::string path(pszFileName);
    if (path.front() != '/') {
        char szCwd[PATH_MAX];
        if (getcwd(szCwd, sizeof szCwd) == nullptr) {
            return NULLHANDLE;
        }
        path = std::string(szCwd) + "/" + path;
    }
    // An existing profile must be readable; a missing one is created by the first write.
    if (!ReadLines(path)) {
        return NULLHANDLE;
    }
    std::lock_guard guard(g_lock);
    HINI hini = g_nextHini++;
    Table()[hini] = path;
    return hini;
}

BOOL PrfCloseProfile(HINI hini)
{
    std::lock_guard guard(g_lock);
    return Table().erase(hini) == 1 ? TRUE : FALSE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferLength)
{
    auto path = PathOf(hini);
    if (!path || !ValidName(pszApp) || !ValidName(pszKey) || pulBufferLength == nullptr) {
        return FALSE;
    }
    auto lines = ReadLines(*path);
    if (!lines) {
        return FALSE;
    }
    std::string value;
    if (Locate(*lines, pszApp, pszKey, &value).lKey < 0) {
        return FALSE;
    }
    auto bytes = FromHex(value);
    if (!bytes) {
        return FALSE;
    }
    if (pBuffer != nullptr) {
        if (bytes->size() > *pulBufferLength) {
            return FALSE;
        }
        std::copy(bytes->begin(), bytes->end(), static_cast<BYTE*>(pBuffer));
    }
    *pulBufferLength = static_cast<ULONG>(bytes->size());
    return TRUE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData)
{
    auto path = PathOf(hini);
    if (!path || !ValidName(pszApp) || !ValidName(pszKey) || (pData == nullptr && cbData != 0)) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER,
                               "PrfWriteProfileData: no such profile, or a bad name.");
        return FALSE;
    }
    auto lines = ReadLines(*path);
    if (!lines) {
        return WriteFailed(*path, "cannot be read whole");  // never replace a profile we could not read whole
    }
    std::string ignored;
    Place place = Locate(*lines, pszApp, pszKey, &ignored);
    std::string entry = std::string(pszKey) + "=" + ToHex(static_cast<const BYTE*>(pData), cbData);
    if (place.lKey >= 0) {
        (*lines)[place.lKey] = entry;
    } else if (place.lInsert >= 0) {
        lines->insert(lines->begin() + place.lInsert, entry);
    } else {
        if (!lines->empty() && !Trim(lines->back()).empty()) {
            lines->push_back("");
        }
        lines->push_back("[" + std::string(pszApp) + "]");
        lines->push_back(entry);
    }
    const int err = ReplaceFile(*path, *lines);
    return err == 0 ? TRUE : WriteFailed(*path, std::system_category().message(err));
}
