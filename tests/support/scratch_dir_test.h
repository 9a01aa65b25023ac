// A fixture whose every test gets a fresh directory, dir, removed with all
// it holds when the test ends. A fixture that does more in SetUp calls this
// one's first and stops when it failed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace test {

class ScratchDirTest : public ::testing::Test {
protected:
    // The directory is named prefix-XXXXXX, to tell whose a leftover is.
    explicit ScratchDirTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        dir = make_temp_dir(prefix_);
        ASSERT_FALSE(dir.empty()) << "mkdtemp failed";
    }
    void TearDown() override {
        if (!dir.empty()) remove_temp_dir(dir);
    }

    std::filesystem::path dir;

private:
    std::string prefix_;
};

}  // namespace test
