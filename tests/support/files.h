// Host files for tests: whole files read and written in one go, and fresh
// directories under the system's temporary directory that go away with
// all they hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

// A new directory named prefix-XXXXXX; an empty path when none can be made.
std::filesystem::path make_temp_dir(const std::string& prefix);
// Removes path and all below it; what cannot be removed is left, as a
// leftover of a test is no fault of the code under test.
void remove_temp_dir(const std::filesystem::path& path);

// A fresh directory, named as make_temp_dir names it, for as long as the
// object lives; throws when none can be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of what the directory holds, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

}  // namespace test
