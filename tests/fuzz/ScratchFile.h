// A private folder for the fuzz entries, made once per process and removed at exit: the parsers take a file path,
// so each input is written to a file there first. One thread (libFuzzer and the replay run inputs one at a time).
//
// Shared memory is preferred, because the profile's writes end in fsync and a fuzzer writes thousands a second.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        std::string made;
        const char* apszBases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* pszBase : apszBases) {
            if (pszBase == nullptr || access(pszBase, W_OK) != 0) {
                continue;
            }
            std::string tmpl = std::string(pszBase) + "/vtx-fuzz-XXXXXX";
            if (mkdtemp(tmpl.data()) != nullptr) {
                made = tmpl;
                break;
            }
        }
        if (made.empty()) {
            std::perror("no scratch folder");
            std::abort();
        }
        static const std::string removeAtExit = made;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return made;
    }();
    return folder;
}

// Replaces the file's content with the bytes; aborts when it cannot, since every later check would be void.
inline void WriteWhole(const std::string& path, const uint8_t* pb, size_t cb)
{
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr || (cb != 0 && std::fwrite(pb, 1, cb, pFile) != cb) || std::fclose(pFile) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

inline std::string ReadWhole(const std::string& path)
{
    std::string text;
    if (std::FILE* pFile = std::fopen(path.c_str(), "rb")) {
        char ach[65536];
        size_t cb;
        while ((cb = std::fread(ach, 1, sizeof ach, pFile)) > 0) {
            text.append(ach, cb);
        }
        std::fclose(pFile);
    }
    return text;
}

// A failed property: says which, then aborts so that libFuzzer keeps the input and the replay test fails.
[[noreturn]] inline void Fail(const char* pszWhat)
{
    std::fprintf(stderr, "property broken: %s\n", pszWhat);
    std::abort();
}

inline void Check(bool fHolds, const char* pszWhat)
{
    if (!fHolds) {
        Fail(pszWhat);
    }
}

}  // namespace fuzz
