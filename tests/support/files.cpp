/*
 * Reads and writes whole files as raw bytes, and makes and removes scratch directories. A TempDir
 * wraps the two directory functions, so its directory is removed with the object.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace test {

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    write_bytes(path, {text.begin(), text.end()});
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so pattern must be writable and afterwards holds the real
    // name.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void remove_temp_dir(const std::filesystem::path& path) {
    // With an error_code, remove_all reports a failure instead of throwing it, which matters
    // because TempDir's destructor calls this.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TempDir::TempDir(const std::string& prefix) : path_(make_temp_dir(prefix)) {
    if (path_.empty()) throw std::runtime_error("mkdtemp failed");
}

TempDir::~TempDir() { remove_temp_dir(path_); }

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    // directory_iterator promises no order, so sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test
