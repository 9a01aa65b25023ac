// Finding and opening the parts' modules.
#include "runner/parts.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <vector>

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

// Which parts this build made: 1 or 0 each, from runner/runner.cmake.
#if !defined(QUARVEL_HAS_WINDOW) || !defined(QUARVEL_HAS_TERMINAL) || !defined(QUARVEL_HAS_RECORDER) || \
    !defined(QUARVEL_HAS_CPU386)
#error "the build says which parts it makes"
#endif

namespace frontends {

namespace {

namespace fs = std::filesystem;

const PartInfo PARTS[] = {
    {PartKind::window, "window", "the window", "quarvel-window.so", "SDL2", "libsdl2-2.0-0",
     QUARVEL_HAS_WINDOW != 0},
    {PartKind::terminal, "terminal", "the terminal view", "quarvel-terminal.so", "chafa", "libchafa0",
     QUARVEL_HAS_TERMINAL != 0},
    {PartKind::recorder, "recorder", "--record", "quarvel-recorder.so", "FFmpeg",
     "libavformat59, libavcodec59, libavfilter8", QUARVEL_HAS_RECORDER != 0},
    {PartKind::cpu386, "386", "--cpu 386", "quarvel-cpu386.so", "Unicorn", "libunicorn2", QUARVEL_HAS_CPU386 != 0},
};

// Where modules are looked for, in order.
std::vector<fs::path> part_directories() {
    if (const char* dir = std::getenv("QUARVEL_PARTS_DIR"); dir && *dir) return {dir};
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    fs::path here = self.parent_path();
    return {here, here.parent_path() / "lib" / "quarvel"};
}

fs::path module_path(const PartInfo& part) {
    std::vector<fs::path> dirs = part_directories();
    std::error_code error;
    for (const fs::path& dir : dirs)
        if (fs::exists(dir / part.file, error)) return dir / part.file;
    return dirs.empty() ? fs::path(part.file) : dirs.front() / part.file;
}

std::string needs(const PartInfo& part) {
    return std::string(part.what) + " needs " + part.library + " (Debian's " + part.package + ")";
}

// Whether the file holds all that its ELF header announces: the loader maps
// a file cut short without complaint, and the first touch of a page past
// its end would kill the process.
bool cut_short(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;  // dlopen says what it is
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    uint64_t end = header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize;
    return !error && end > size;
}

const void* open_module(const PartInfo& part, std::string& error) {
    fs::path path = module_path(part);
    if (cut_short(path)) {
        error = needs(part) + ": cannot load " + path.string() + ": the file is cut short";
        return nullptr;
    }
    // RTLD_LOCAL: the part's libraries stay its own; RTLD_NOW: a symbol
    // missing from them is found here, not at some later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        error = needs(part) + ": cannot load " + path.string() + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    using Entry = const PartHeader* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(module, QUARVEL_PART_ENTRY));
    const PartHeader* header = entry ? entry() : nullptr;
    if (!header || header->abi != PART_ABI || header->kind != part.kind ||
        std::strcmp(header->version, QUARVEL_VERSION) != 0) {
        error = needs(part) + ": " + path.string() + " is not the " + part.name + " part of quarvel " +
                QUARVEL_VERSION + " (a module of another build?)";
        ::dlclose(module);
        return nullptr;
    }
    return header;  // the module stays loaded for the rest of the process
}

}  // namespace

const PartInfo& part_info(PartKind kind) { return PARTS[size_t(kind)]; }

const void* load_part(PartKind kind, std::string& error) {
    static const void* loaded[std::size(PARTS)] = {};
    const PartInfo& part = part_info(kind);
    if (!part.built) {
        error = needs(part) + ": this build of quarvel was made without it (configure with -DQUARVEL_" +
                (kind == PartKind::cpu386 ? std::string("CPU386") : [&] {
                    std::string upper = part.name;
                    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                    return upper;
                }()) +
                "=ON)";
        return nullptr;
    }
    const void*& entry = loaded[size_t(kind)];
    if (!entry) entry = open_module(part, error);
    return entry;
}

std::string parts_help() {
    std::string with, without;
    for (const PartInfo& part : PARTS) {
        std::string& list = part.built ? with : without;
        list += (list.empty() ? "" : ", ") + std::string(part.name) + " (" + part.library + ")";
    }
    std::string text = "Parts of this build, each loaded only when a run uses it:\n  " + (with.empty() ? "none" : with) + "\n";
    if (!without.empty()) text += "Left out of this build:\n  " + without + "\n";
    return text;
}

}  // namespace frontends
