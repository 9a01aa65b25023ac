// Finding and opening the parts' modules.
#include "runner/parts.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host_os/module.h"
#include "host_os/program_folder.h"

#ifndef QUARVEL_VERSION
// This string is compared with the version in each module's header, so the runner and its modules
// must be built with the same value.
#define QUARVEL_VERSION "unknown"
#endif

// Which parts this build made: 1 or 0 each, from runner/runner.cmake.
#if !defined(QUARVEL_HAS_WINDOW) || !defined(QUARVEL_HAS_TERMINAL) || !defined(QUARVEL_HAS_RECORDER) || \
    !defined(QUARVEL_HAS_CPU386)
#error "the build says which parts it makes"
#endif

namespace host {

namespace {

namespace fs = std::filesystem;

// The rows must stand in the order of PartKind's values, because part_info() and load_part() use
// the kind as an index.
const PartInfo PARTS[] = {
    {PartKind::window, "window", "the window", "quarvel-window.so", "SDL2", "libsdl2-2.0-0",
     QUARVEL_HAS_WINDOW != 0},
    {PartKind::terminal, "terminal", "the terminal view", "quarvel-terminal.so", "chafa", "libchafa0",
     QUARVEL_HAS_TERMINAL != 0},
    {PartKind::recorder, "recorder", "--record", "quarvel-recorder.so", "FFmpeg",
     "libavformat59, libavcodec59, libavfilter8", QUARVEL_HAS_RECORDER != 0},
    {PartKind::cpu386, "386", "--cpu 386", "quarvel-cpu386.so", "Unicorn", "libunicorn2", QUARVEL_HAS_CPU386 != 0},
};

// Where modules are looked for, in order; each an absolute path, so the
// loader never searches its own path for a bare name.
std::vector<fs::path> part_directories() {
    // A non-empty QUARVEL_PARTS_DIR replaces the default folders altogether; an empty one counts
    // as unset.
    if (const char* dir = std::getenv("QUARVEL_PARTS_DIR"); dir && *dir) {
        std::error_code error;
        fs::path absolute = fs::absolute(dir, error);
        return {error ? fs::path(dir) : absolute.lexically_normal()};
    }
    std::string here = os::program_folder();
    if (here.empty()) return {};
    // With the program in /usr/bin, the folders are /usr/bin and then /usr/lib/quarvel.
    return {here, (fs::path(here).parent_path() / "lib" / "quarvel").lexically_normal()};
}

std::string needs(const PartInfo& part) {
    return std::string(part.what) + " needs " + part.library + " (Debian's " + part.package + ")";
}

// Returns the module's header, or null with the reason in error.
const void* open_module(const PartInfo& part, std::string& error) {
    std::vector<fs::path> dirs = part_directories();
    if (dirs.empty()) {
        error = needs(part) + ": cannot find " + part.file +
                ": the system does not say where quarvel is (is /proc mounted?); set QUARVEL_PARTS_DIR to the folder of the parts";
        return nullptr;
    }
    // If no folder holds the file, the load is still tried in the first one, so that its failure
    // supplies the error text.
    fs::path path = dirs.front() / part.file;
    // Passing an error code keeps fs::exists from throwing; a folder that cannot be examined
    // counts as not having the file.
    std::error_code missing;
    for (const fs::path& dir : dirs)
        if (fs::exists(dir / part.file, missing)) {
            // The first match is final: if it then fails to load or to match, later folders are
            // not tried.
            path = dir / part.file;
            break;
        }
    void* module = os::load_module(path.string(), error);
    if (!module) {
        error = needs(part) + ": " + error;
        return nullptr;
    }
    using Entry = const PartHeader* (*)();
    auto entry = reinterpret_cast<Entry>(os::module_symbol(module, QUARVEL_PART_ENTRY));
    const PartHeader* header = entry ? entry() : nullptr;
    // The order matters: null first, then the ABI, so that the kind and version are read only from
    // a header whose layout is agreed.
    if (!header || header->abi != PART_ABI || header->kind != part.kind ||
        std::strcmp(header->version, QUARVEL_VERSION) != 0) {
        error = needs(part) + ": " + path.string() + " is not the " + part.name + " part of quarvel " +
                QUARVEL_VERSION + " (a module of another build?)";
        // The header must not be used after this, as it may lie in the module being unloaded.
        os::close_module(module);
        return nullptr;
    }
    return header;  // the module stays loaded for the rest of the process
}

}  // namespace

const PartInfo& part_info(PartKind kind) { return PARTS[size_t(kind)]; }

const void* load_part(PartKind kind, std::string& error) {
    // Global for the process: a module loaded stays loaded (its code may run
    // until exit), so each part is loaded once, whoever asks.
    static const void* loaded[std::size(PARTS)] = {};
    const PartInfo& part = part_info(kind);
    if (!part.built) {
        // The option is the part's name in capitals, so "window" gives -DQUARVEL_WINDOW=ON; "386"
        // is the exception and gives CPU386.
        error = needs(part) + ": this build of quarvel was made without it (configure with -DQUARVEL_" +
                (kind == PartKind::cpu386 ? std::string("CPU386") : [&] {
                    std::string upper = part.name;
                    // toupper is undefined for negative values other than EOF, hence the cast to
                    // unsigned char.
                    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                    return upper;
                }()) +
                "=ON)";
        return nullptr;
    }
    const void*& entry = loaded[size_t(kind)];
    // Only success is remembered: after a failure the entry stays null and the next call tries
    // again.
    if (!entry) entry = open_module(part, error);
    return entry;
}

// Goes by the build's flags alone and looks for no module on disk.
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

}  // namespace host
