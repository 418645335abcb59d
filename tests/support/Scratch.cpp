// Scratch folders and their end: see Scratch.h. ScratchFolder may be called from any test thread; the listener
// runs on the main thread between tests.
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#if !defined(VTX_TEST_SCRATCH) || !defined(VTX_TEST_ARTIFACTS) || !defined(VTX_BUILD_TOKEN)
#error "VTX_TEST_SCRATCH, VTX_TEST_ARTIFACTS and VTX_BUILD_TOKEN must be defined by the build"
#endif

namespace vtx::test {

namespace {

namespace fs = std::filesystem;

std::mutex g_lock;
std::map<std::string, fs::path> g_folders;  // owner (Suite.Test, or "" for the program) -> folder; g_lock

// A parameterised test's name holds slashes ("Folders/SaveFails.F3..."); its folder is one level all the same,
// so that removing it leaves no parent behind.
std::string FileName(const std::string& owner)
{
    std::string name = owner;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

std::string CurrentOwner()
{
    const testing::TestInfo* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    return pInfo != nullptr ? std::string(pInfo->test_suite_name()) + "." + pInfo->name() : std::string();
}

// Removes the owner's folder, or keeps it under test-artifacts when its test failed.
void Settle(const std::string& owner, bool fFailed)
{
    fs::path folder;
    {
        std::lock_guard guard(g_lock);
        auto it = g_folders.find(owner);
        if (it == g_folders.end()) {
            return;
        }
        folder = it->second;
        g_folders.erase(it);
    }
    std::error_code ec;
    if (!fFailed) {
        fs::remove_all(folder, ec);
        return;
    }
    const fs::path kept = fs::path(VTX_TEST_ARTIFACTS) / (owner.empty() ? folder.filename().string() : FileName(owner));
    fs::remove_all(kept, ec);
    fs::create_directories(kept.parent_path(), ec);
    fs::rename(folder, kept, ec);
    if (ec) {
        std::printf("The files of %s could not be kept in %s (%s); they are in %s\n",
                    owner.empty() ? "this test program" : owner.c_str(), kept.c_str(), ec.message().c_str(),
                    folder.c_str());
    } else {
        std::printf("The files of %s are kept in %s\n", owner.empty() ? "this test program" : owner.c_str(),
                    kept.c_str());
    }
    std::fflush(stdout);
}

class ScratchListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override
    {
        Settle(std::string(info.test_suite_name()) + "." + info.name(), info.result()->Failed());
    }
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        Settle("", unit.Failed());
    }
};

// Listens from before the first test: this file is linked whenever a test uses a scratch folder.
const bool g_fListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchListener);
    return true;
}();

}  // namespace

std::string ScratchFolder()
{
    const std::string owner = CurrentOwner();
    std::lock_guard guard(g_lock);
    auto it = g_folders.find(owner);
    if (it != g_folders.end()) {
        return it->second.string();
    }
    const fs::path folder = fs::path(VTX_TEST_SCRATCH) /
        ((owner.empty() ? std::string("program") : FileName(owner)) + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    g_folders[owner] = folder;
    return folder.string();
}

void KeepScratchFolders()
{
    std::vector<std::string> owners;
    {
        std::lock_guard guard(g_lock);
        for (const auto& [owner, folder] : g_folders) {
            owners.push_back(owner);
        }
    }
    for (const std::string& owner : owners) {
        Settle(owner, true);
    }
}

std::string PrivateFolder(const std::string& path)
{
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::string ShortTmpName(const std::string& what)
{
    static std::atomic<int> s_count{0};
    return "/tmp/vtx-" VTX_BUILD_TOKEN "-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(s_count++);
}

}  // namespace vtx::test
