// What the window layer's conformance tests share: the test program's main thread made a window thread before
// the first test runs, and a log of the messages the tests' window procedures saw, added to from any thread.
//
//   const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);
//   ... WinCreateStdWindow(...); vtx::test::PumpMessages(WindowHab()); ...
#pragma once

#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace vtx::test {

// Gives the main thread an anchor block and a message queue once, before the first test.
class WindowThread : public ::testing::Environment {
public:
    void SetUp() override;
};

// The main thread's anchor block; NULLHANDLE before the environment has set it up.
HAB WindowHab();

struct SeenMessage {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    std::thread::id thread;  // the thread the procedure ran on
};

class MessageLog {
public:
    MessageLog() = default;
    // A log that keeps only these messages.
    explicit MessageLog(std::initializer_list<ULONG> keep) : keep_(keep) {}

    void Add(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // What was added since the last call, in order; the log starts empty again.
    std::vector<SeenMessage> Take();

private:
    const std::vector<ULONG> keep_;  // empty: every message
    std::mutex lock_;
    std::vector<SeenMessage> seen_;
};

}  // namespace vtx::test
