// The parts of the runner: a headless run maps none of the front ends'
// libraries (read from this process's own map of loaded objects after a
// run of the runner's code in it), a run that records maps the recorder's
// alone, and a part whose module is missing, unreadable, garbage, of
// another build or without its entry, owned or open to be changed by
// another user (the file, a folder above it, or where a link leads) or
// with its ELF tables not whole gives one clear line and status 1, for
// every part, from the runner run as a user runs it. The modules stand in
// the scratch folder, below the sticky /tmp, which is no reason to refuse
// them: those of another build are loaded and then refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/runner.h"
#include "tests/hostile/child_process.h"
#include "tests/runner/process.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;

const std::string QUARVEL = QUARVEL_BINARY;
const std::string BUILD_DIR = QUARVEL_BUILD_DIR;

// Every object this process has mapped, by file name.
std::vector<std::string> mapped_objects() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> names;
    for (std::string line; std::getline(maps, line);) {
        size_t slash = line.rfind('/');
        if (slash != std::string::npos) names.push_back(line.substr(slash + 1));
    }
    return names;
}

// The objects whose names start with one of prefixes.
std::vector<std::string> mapped_from(const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    for (const std::string& name : mapped_objects())
        for (const std::string& prefix : prefixes)
            if (name.rfind(prefix, 0) == 0 && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    return found;
}

const std::vector<std::string> WINDOW_LIBRARIES = {"libSDL2", "quarvel-window"};
const std::vector<std::string> TERMINAL_LIBRARIES = {"libchafa", "quarvel-terminal"};
const std::vector<std::string> RECORDER_LIBRARIES = {"libavformat", "libavcodec", "libavfilter", "quarvel-recorder"};
const std::vector<std::string> CPU386_LIBRARIES = {"libunicorn", "quarvel-cpu386"};

std::vector<std::string> all_part_libraries() {
    std::vector<std::string> all;
    for (const auto* list : {&WINDOW_LIBRARIES, &TERMINAL_LIBRARIES, &RECORDER_LIBRARIES, &CPU386_LIBRARIES})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

class PartsTest : public test::ScratchDirTest {
protected:
    PartsTest() : ScratchDirTest("quarvel-parts") {}
    // The runner's own code, in this process, on the build's QUARVEL.EXE.
    int run_here(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--drive", BUILD_DIR});
        auto parsed = host::parse_arguments(arguments);
        if (!parsed.options) return -1;
        testing::internal::CaptureStdout();
        int status = host::run(*parsed.options);
        testing::internal::GetCapturedStdout();
        return status;
    }
};

TEST_F(PartsTest, AHeadlessRunWithAScreenshotMapsNoPartLibrary) {
    ASSERT_EQ(run_here({"--display", "none", "--screenshot", (dir / "shot.png").string()}), 0);
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    EXPECT_EQ(mapped_from(all_part_libraries()), std::vector<std::string>{});
}

// A GIF is written by the runner's own encoder: no part at all.
TEST_F(PartsTest, AGifRecordingMapsNoPartLibrary) {
    ASSERT_EQ(run_here({"--display", "none", "--record", (dir / "run.gif").string()}), 0);
    EXPECT_TRUE(fs::exists(dir / "run.gif"));
    EXPECT_EQ(mapped_from(all_part_libraries()), std::vector<std::string>{});
}

#ifdef QUARVEL_ALL_PARTS

// The same look finds a part's libraries once a run uses the part.
TEST_F(PartsTest, ARecordingRunMapsTheRecorderAndNothingElse) {
    ASSERT_EQ(run_here({"--display", "none", "--record", (dir / "run.apng").string()}), 0);
    EXPECT_TRUE(fs::exists(dir / "run.apng"));
    EXPECT_FALSE(mapped_from({"quarvel-recorder", "libavformat"}).empty());
    std::vector<std::string> others = WINDOW_LIBRARIES;
    others.insert(others.end(), TERMINAL_LIBRARIES.begin(), TERMINAL_LIBRARIES.end());
    others.insert(others.end(), CPU386_LIBRARIES.begin(), CPU386_LIBRARIES.end());
    EXPECT_EQ(mapped_from(others), std::vector<std::string>{});
}

TEST_F(PartsTest, HelpNamesThePartsOfThisBuild) {
    test::ProcessResult help = test::run_process(QUARVEL, {"--help"}, dir.string());
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Parts of this build, each loaded only when a run uses it:\n"
                            "  window (SDL2), terminal (chafa), recorder (FFmpeg), 386 (Unicorn)\n"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(help.out.find("Left out"), std::string::npos);
}

struct Part {
    const char* name;
    const char* file;
    std::vector<std::string> arguments;
    const char* needs;  // the start of the line
};

const Part PARTS[] = {
    {"window", "quarvel-window.so", {"--display", "window"}, "quarvel: the window needs SDL2 (Debian's libsdl2-2.0-0): "},
    {"terminal", "quarvel-terminal.so", {"--display", "terminal"},
     "quarvel: the terminal view needs chafa (Debian's libchafa0): "},
    {"recorder", "quarvel-recorder.so", {"--display", "none", "--record", "run.mp4"},
     "quarvel: --record needs FFmpeg (Debian's libavformat59, libavcodec59, libavfilter8): "},
    {"386", "quarvel-cpu386.so", {"--display", "none", "--cpu", "386"},
     "quarvel: --cpu 386 needs Unicorn (Debian's libunicorn2): "},
};

struct Breakage {
    const char* name;
    // Puts what stands for the module at path.
    void (*make)(const fs::path& path);
    const char* says;  // in the rest of the line
    bool as_root = false;  // made only by root, who may give files away
};

// The build's module of the part path names, copied to path.
void copy_module(const fs::path& path) { fs::copy_file(BUILD_DIR + "/" + path.filename().string(), path); }

// Who owns neither the tests' files nor root's.
constexpr uid_t SOMEONE_ELSE = 65534;

const Breakage BREAKAGES[] = {
    {"deleted", [](const fs::path&) {}, "No such file or directory"},
    {"garbage", [](const fs::path& p) { test::write_text(p, "not a shared object\n"); }, "cannot load"},
    {"cut short",
     [](const fs::path& p) {
         std::vector<uint8_t> bytes = test::read_bytes(BUILD_DIR + "/" + p.filename().string());
         bytes.resize(bytes.size() / 3);
         test::write_bytes(p, bytes);
     },
     "is cut short"},
    // Whoever runs the tests may read a file of mode 0, so a directory
    // stands for a module that cannot be read.
    {"unreadable", [](const fs::path& p) { fs::create_directory(p); }, "cannot load"},
    {"another build",
     [](const fs::path& p) { fs::copy_file(BUILD_DIR + "/quarvel-alien-part.so", p); },
     "(a module of another build?)"},
    {"no entry", [](const fs::path& p) { fs::copy_file(BUILD_DIR + "/quarvel-no-entry-part.so", p); },
     "(a module of another build?)"},
    // The real module, where others than its owner may change it.
    {"in a folder others may write",
     [](const fs::path& p) {
         fs::copy_file(BUILD_DIR + "/" + p.filename().string(), p);
         fs::permissions(p.parent_path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
     },
     "is writable by others than its owner (chmod go-w "},
    {"writable by others",
     [](const fs::path& p) {
         fs::copy_file(BUILD_DIR + "/" + p.filename().string(), p);
         fs::permissions(p, fs::perms::group_write, fs::perm_options::add);
     },
     "is writable by others than its owner (chmod go-w "},
    // The loader's own checks let these through.
    {"owned by another user",
     [](const fs::path& p) {
         copy_module(p);
         ASSERT_EQ(::chown(p.c_str(), SOMEONE_ELSE, SOMEONE_ELSE), 0);
         ASSERT_EQ(::chown(p.parent_path().c_str(), SOMEONE_ELSE, SOMEONE_ELSE), 0);
     },
     "belongs to user 65534, neither root nor the user running this program", true},
    {"a link to a module in a folder others may write",
     [](const fs::path& p) {
         const fs::path open = p.parent_path().string() + "-open";
         fs::create_directory(open);
         fs::permissions(open, fs::perms::all);
         copy_module(open / p.filename());
         fs::create_symlink(open / p.filename(), p);
     },
     "the folder "},
    {"below a folder others may write",
     [](const fs::path& p) {
         // The parts' folder is a link to one inside an open folder, whose
         // other users could put another folder in its place.
         const fs::path open = p.parent_path().string() + "-open";
         fs::create_directories(open / "lower");
         fs::permissions(open, fs::perms::all);
         copy_module(open / "lower" / p.filename());
         fs::remove(p.parent_path());
         fs::create_directory_symlink(open / "lower", p.parent_path());
     },
     "-open is writable by others than its owner"},
    {"cut short, its section table zeroed",
     [](const fs::path& p) {
         std::vector<uint8_t> bytes = test::read_bytes(BUILD_DIR + "/" + p.filename().string());
         bytes.resize(4096);
         std::fill_n(bytes.begin() + 0x28, 8, 0);  // e_shoff
         std::fill_n(bytes.begin() + 0x3C, 2, 0);  // e_shnum
         test::write_bytes(p, bytes);
     },
     "its ELF headers are damaged"},
#ifdef QUARVEL_SANITIZED_PART
    {"of a sanitizer build", [](const fs::path& p) { fs::copy_file(BUILD_DIR + "/quarvel-sanitized-part.so", p); },
     "it was built with AddressSanitizer and this program without it"},
#endif
};

TEST_F(PartsTest, ABrokenModuleGivesOneClearLineAndStatusOne) {
    for (const Part& part : PARTS) {
        for (const Breakage& breakage : BREAKAGES) {
            if (breakage.as_root && ::geteuid() != 0) continue;
            SCOPED_TRACE(std::string(part.name) + ", " + breakage.name);
            fs::path parts = dir / (std::string(part.name) + "-" + breakage.name);
            fs::create_directories(parts);
            breakage.make(parts / part.file);
            std::vector<std::string> arguments = {"QUARVEL_PARTS_DIR=" + parts.string(), QUARVEL, "--drive", BUILD_DIR};
            arguments.insert(arguments.end(), part.arguments.begin(), part.arguments.end());
            test::ProcessResult run = test::run_process("/usr/bin/env", arguments, dir.string());
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err.rfind(part.needs, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(breakage.says), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "") << "the program never started";
        }
    }
}

// Where the system does not say where the runner is (/proc hidden), no
// part is looked for by its bare name, which the loader would look up in
// its search path: a module planted in the current directory, which an
// empty entry of LD_LIBRARY_PATH names, is never loaded.
TEST_F(PartsTest, WithoutItsOwnFolderTheRunnerLoadsNoPartByBareName) {
    fs::copy_file(BUILD_DIR + "/quarvel-planted-part.so", dir / "quarvel-window.so");
    hostile::ChildEnd end = hostile::in_child([&] {
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        if (std::string why = hostile::mount_tmpfs("/proc", 4096); !why.empty()) hostile::skip_child(why);
        test::ProcessResult run = test::run_process(
            "/usr/bin/env", {"LD_LIBRARY_PATH=:", QUARVEL, "--drive", BUILD_DIR, "--display", "window"}, dir.string());
        // A sanitizer build's run-time warns of its own without /proc
        // ("==PID==WARNING: ..."); those lines are not the runner's.
        std::string said;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("==", 0) != 0) said += line + "\n";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(said.rfind("quarvel: the window needs SDL2 (Debian's libsdl2-2.0-0): cannot find quarvel-window.so: ", 0), 0u)
            << run.err;
        EXPECT_NE(said.find("set QUARVEL_PARTS_DIR"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.err;
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
    EXPECT_FALSE(fs::exists(dir / "constructor-ran")) << "the planted module was loaded";
}

// Where a display is named but the window's module is broken, auto goes
// on to the next choice as it does when the window will not open.
TEST_F(PartsTest, AutoPassesOverABrokenWindowPart) {
    fs::path parts = dir / "parts";
    fs::create_directories(parts);
    test::write_text(parts / "quarvel-window.so", "garbage");
    test::ProcessResult run = test::run_process(
        "/usr/bin/env", {"QUARVEL_PARTS_DIR=" + parts.string(), "DISPLAY=:99", QUARVEL, "--drive", BUILD_DIR}, dir.string());
    EXPECT_EQ(run.status, 0) << run.err;
    // Why the window was passed over, in one line, then where the run went.
    EXPECT_TRUE(run.err.starts_with("quarvel: note: the window needs SDL2 (Debian's libsdl2-2.0-0): "));
    EXPECT_TRUE(run.err.ends_with("\nquarvel: no window or terminal to show the run in (--screenshot FILE keeps the screen)\n"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

#else

// A build that leaves parts out says so in --help, and a run that asks for
// one is refused with the option that builds it.
TEST_F(PartsTest, APartLeftOutOfTheBuildIsNamedAndRefused) {
    test::ProcessResult help = test::run_process(QUARVEL, {"--help"}, dir.string());
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Left out of this build:\n  window (SDL2), terminal (chafa), recorder (FFmpeg), 386 (Unicorn)\n"),
              std::string::npos)
        << help.out;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--display", "window"}, "quarvel: the window needs SDL2 (Debian's libsdl2-2.0-0): this build of quarvel was "
                                  "made without it (configure with -DQUARVEL_WINDOW=ON)\n"},
        {{"--cpu", "386"}, "quarvel: --cpu 386 needs Unicorn (Debian's libunicorn2): this build of quarvel was made "
                           "without it (configure with -DQUARVEL_CPU386=ON)\n"},
    };
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> all = {"--drive", BUILD_DIR};
        all.insert(all.end(), arguments.begin(), arguments.end());
        test::ProcessResult run = test::run_process(QUARVEL, all, dir.string());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
}

#endif

}  // namespace
