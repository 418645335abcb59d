// A fresh working folder for each test, its scratch folder (the program keeps Voltrix.INI, Voltrix.MSG and
// Voltrix.LOG in the current folder), and hand-made shared blocks, so a test of one procedure needs no start-up.
#pragma once

#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/prf/prf.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CoreFixture : public testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        oldDir_ = fs::current_path();
        dir_ = vtx::test::ScratchFolder();  // removed when the test ends, kept when it fails
        fs::current_path(dir_);
        pAppState = static_cast<AppState*>(std::calloc(1, sizeof(AppState)));
        pAppState->cxScreen = 1024;
        pAppState->cyScreen = 768;
    }
    void TearDown() override
    {
        if (pAppState->hini != NULLHANDLE) {
            PrfCloseProfile(pAppState->hini);
        }
        std::free(pAppState);
        pAppState = nullptr;
        std::filesystem::current_path(oldDir_);
    }

    static void WriteFile(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void OpenProfile()
    {
        pAppState->hini = PrfOpenProfile(1, "Voltrix.INI");
    }

    std::filesystem::path oldDir_;
    std::filesystem::path dir_;
};
