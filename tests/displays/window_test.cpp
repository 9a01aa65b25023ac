// The window, on an X server of the test's own: the screen at the key wait
// pixel for pixel as the headless screenshot of the same run, at scale 1
// and scale 2; a key ends the wait and the text screen with the credits
// follows; Ctrl+C breaks; closing the window mid-show ends the run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "demo/credits.h"
#include "images/frame.h"
#include "pc/video_rom.h"
#include "tests/support/frame_rgb.h"
#include "tests/support/live_tools.h"
#include "tests/support/credits_text.h"
#include "tests/support/png_file.h"
#include "tests/support/scratch_dir_test.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace live;
using test::credits_text;
using test::decode_png;
using test::rgb_of;

// The text screen the program leaves: mode 03h set, then the credits, as
// the frame composer draws it.
std::vector<uint8_t> credits_screen() {
    test::TestPc machine;
    std::string error;
    auto rom = pc::VideoRom::load("/usr/share/seabios/vgabios-stdvga.bin", error);
    machine.pc().bios.install_font(rom->font_8x16());
    pc::Registers regs;
    regs.ax = 0x0003;
    machine.pc().bios.interrupt_10h(regs);
    for (const char* line : CREDIT_LINES) machine.pc().dos.console_line(line);
    return rgb_of(frontends::compose_frame(machine.pc().adapter.view()));
}

size_t differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Every 2 x 2 block of the grab is one pixel of the picture.
std::vector<uint8_t> halve(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> half;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = rgb[(size_t(y) * width + x) * 3 + c];
                bool same = v == rgb[(size_t(y) * width + x + 1) * 3 + c] && v == rgb[(size_t(y + 1) * width + x) * 3 + c] &&
                            v == rgb[(size_t(y + 1) * width + x + 1) * 3 + c];
                half.push_back(same ? v : uint8_t(v ^ 0xFF));
            }
    return half;
}

// What a window run gets: the test's X server, and under the leak checker
// the leak checker's list of what the X, GL and SDL libraries keep. Mesa's
// GL modules are loaded before the run as well: SDL unloads them when the
// window closes, and memory they kept would then be reported with no name
// to tell it from quarvel's own.
std::vector<std::string> window_environment(const std::string& display) {
    std::vector<std::string> environment{"DISPLAY=" + display,
                                         "LSAN_OPTIONS=suppressions=" QUARVEL_LSAN_SUPPRESSIONS};
#ifdef __SANITIZE_ADDRESS__
    std::string preload;
    for (const char* module : {"/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/libglapi.so.0",
                               "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        if (fs::exists(module)) preload += std::string(preload.empty() ? "" : " ") + module;
    environment.push_back("LD_PRELOAD=" + preload);
    // The preloaded modules come before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
#endif
    return environment;
}

class WindowTest : public test::ScratchDirTest {
protected:
    WindowTest() : ScratchDirTest("quarvel-window") {}
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        ScratchDirTest::SetUp();
        if (HasFatalFailure()) return;
        x.emplace();
    }
    void TearDown() override {
        quarvel.reset();
        x.reset();
        ScratchDirTest::TearDown();
    }
    void start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUARVEL);
        quarvel.emplace(arguments, window_environment(x->name()), dir.string());
    }
    // The window once its title holds part.
    unsigned long window_titled(const std::string& part) {
        unsigned long window = 0;
        eventually([&] { return (window = x->find_window(part)) != 0; }, 30s);
        return window;
    }
    std::vector<uint8_t> screenshot_of_the_same_run() {
        auto shot = run({QUARVEL, "--display", "none", "--screenshot", "shot.png"}, {}, dir.string());
        EXPECT_EQ(shot.status, 0) << shot.err;
        return decode_png(dir / "shot.png");
    }

    std::optional<Xvfb> x;
    std::optional<Child> quarvel;
};

TEST_F(WindowTest, ThePromptScreenIsTheScreenshotAndAKeyBringsTheCredits) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    ASSERT_EQ(expected.size(), 640u * 480u * 3u);
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_NE(x->title(window).find("QUARVEL.EXE, mode 72h"), std::string::npos) << x->title(window);
    ASSERT_EQ(x->size(window), std::make_pair(640, 480));
    EXPECT_EQ(differences(x->grab(window, 640, 480), expected), 0u);
    EXPECT_EQ(quarvel->out(), "") << "no credits before the key";

    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_NE(window_titled("the program has ended"), 0u);
    EXPECT_NE(x->title(window).find("mode 03h, 80 x 25 text"), std::string::npos) << x->title(window);
    EXPECT_EQ(differences(x->grab(window, 640, 480), credits_screen()), 0u);
    EXPECT_EQ(quarvel->out(), credits_text());
    EXPECT_FALSE(quarvel->wait(200ms)) << "the text screen stays up until a key";

    ASSERT_EQ(x->type(window, "Return"), 0);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), credits_text());
}

TEST_F(WindowTest, AtScaleTwoEveryPixelIsATwoByTwoBlock) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    start({"--scale", "2", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->size(window), std::make_pair(1280, 960));
    EXPECT_EQ(differences(halve(x->grab(window, 1280, 960), 1280, 960), expected), 0u);
    // Closing the window at the key wait ends the run: no credits.
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "");
}

TEST_F(WindowTest, CtrlCAtTheKeyWaitBreaksAsDosDoes) {
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "ctrl+c"), 0);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "^C\r\n");
}

TEST_F(WindowTest, ClosingTheWindowMidShowEndsTheRunCleanly) {
    // At the period pace the show takes about ten seconds; it is closed in
    // the middle of the first picture or the first warp pass.
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(x->find_window("press a key"), 0u) << "the show was over already";
    x->close(window);
    EXPECT_EQ(quarvel->wait(10s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "");
    EXPECT_EQ(quarvel->err().find("LeakSanitizer"), std::string::npos) << quarvel->err();
}

TEST_F(WindowTest, FullscreenAndBackWithoutAWindowManagerShowsThePictureWhole) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "F11"), 0);
    // The whole screen of the X server (1280 x 1024): the picture at scale
    // 2, centred, the rest black.
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(1280, 1024); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    std::vector<uint8_t> full;
    ASSERT_TRUE(eventually(
        [&] {
            full = x->grab(window, 1280, 1024);
            std::vector<uint8_t> middle;
            for (int y = 32; y < 32 + 960; ++y)
                middle.insert(middle.end(), full.begin() + (size_t(y) * 1280) * 3, full.begin() + (size_t(y) * 1280 + 1280) * 3);
            return differences(halve(middle, 1280, 960), expected) == 0;
        },
        10s));
    ASSERT_EQ(x->type(window, "F11"), 0);
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(640, 480); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    EXPECT_TRUE(eventually([&] { return differences(x->grab(window, 640, 480), expected) == 0; }, 10s))
        << differences(x->grab(window, 640, 480), expected) << " bytes differ after fullscreen and back";
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, F12LeavesMidShowAtOnceAndTheTitleSaysSo) {
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_NE(x->title(window).find("(F12 leaves)"), std::string::npos) << x->title(window);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(5s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "") << "no key wait, no credits";
    EXPECT_EQ(quarvel->err().find("quarvel:"), std::string::npos) << quarvel->err();
}

TEST_F(WindowTest, PauseHoldsTheShowUntilPressedAgain) {
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(x->type(window, "Pause"), 0);
    ASSERT_TRUE(eventually([&] { return x->title(window).find("paused") != std::string::npos; }, 5s)) << x->title(window);
    // A frame on its way to the X server may land after the title.
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> held = x->grab(window, 640, 480);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(differences(x->grab(window, 640, 480), held), 0u) << "the show went on while paused";
    ASSERT_EQ(x->type(window, "shift+F12"), 0);
    EXPECT_TRUE(eventually([&] { return x->title(window).find("paused") == std::string::npos; }, 5s)) << x->title(window);
    EXPECT_TRUE(eventually([&] { return differences(x->grab(window, 640, 480), held) != 0; }, 5s)) << "it goes on";
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(5s), 0) << quarvel->err();
}

TEST_F(WindowTest, TheScreenshotKeyWritesTheNextFreeNumberAndNeverOverwrites) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    test::write_bytes(dir / "quarvel-001.png", {'o', 'l', 'd'});
    start({"--scale", "2", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
    EXPECT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-002.png") != std::string::npos; }, 5s))
        << x->title(window);
    ASSERT_EQ(x->type(window, "Print"), 0);
    EXPECT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-003.png") != std::string::npos; }, 5s))
        << x->title(window);
    EXPECT_EQ(test::read_bytes(dir / "quarvel-001.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The picture at 640 x 480, whatever the window's scale.
    EXPECT_EQ(differences(decode_png(dir / "quarvel-002.png"), expected), 0u);
    EXPECT_EQ(differences(decode_png(dir / "quarvel-003.png"), expected), 0u);
    EXPECT_EQ(quarvel->out(), "") << "the host keys did not reach the program's key wait";
    // F12 leaves at the key wait too, without the credits.
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(WindowTest, AScaleTooLargeForTheDesktopIsBroughtDownWithANote) {
    start({"--scale", "16", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    // The X server's screen is 1280 x 1024: scale 2 fits, title bar and all.
    EXPECT_EQ(x->size(window), std::make_pair(1280, 960));
    EXPECT_EQ(quarvel->err(),
              "quarvel: note: a window at --scale 16 (10240 x 7680) does not fit the desktop (1280 x 1024); it opens at "
              "scale 2\n");
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, LoopShowsTheShowAgainAfterTheCreditsUntilF12) {
    start({"--scale", "1", "--turbo", "--loop"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_NE(window_titled("the show again in a moment"), 0u) << x->title(window);
    EXPECT_NE(x->title(window).find("mode 03h"), std::string::npos) << x->title(window);
    EXPECT_EQ(quarvel->out(), credits_text());
    // A key at the credits starts the next round at once; a fresh PC, the
    // same show to the same key wait.
    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_TRUE(eventually([&] { return x->title(window).find("mode 72h") != std::string::npos; }, 10s));
    ASSERT_TRUE(eventually([&] { return x->title(window).find("press a key") != std::string::npos; }, 30s));
    EXPECT_EQ(differences(x->grab(window, 640, 480), screenshot_of_the_same_run()), 0u);
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(10s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), credits_text()) << "the second round was left at its key wait";
}

TEST_F(WindowTest, TheTitleSaysWhenTheHostCannotKeepThePace) {
    // The emulated 386 keeps about a period PC's pace, far from fifty times
    // it.
    start({"--scale", "1", "--cpu", "386", "--speed", "50"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_TRUE(eventually([&] { return x->title(window).find(" - running at ") != std::string::npos; }, 15s))
        << x->title(window);
    EXPECT_NE(x->title(window).find("x of 50x"), std::string::npos) << x->title(window);
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(10s), 0) << quarvel->err();
}

TEST(WindowWithoutDisplayTest, ADisplayThatDoesNotAnswerGivesOneLineOfOurOwn) {
    // No X server on this display, no Wayland, no runtime directory: SDL
    // and libwayland have things to say, and keep them to themselves
    // unless QUARVEL_DEBUG asks for them.
    std::vector<std::string> environment{"DISPLAY=:97", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=",
                                         "LSAN_OPTIONS=suppressions=" QUARVEL_LSAN_SUPPRESSIONS};
    auto quiet = run({QUARVEL, "--display", "window"}, environment, "/tmp", 20s);
    EXPECT_EQ(quiet.status, 1);
    // Under the leak checker its count of what was suppressed follows.
    std::string said = quiet.err.substr(0, quiet.err.find("------------------------------------------------"));
    EXPECT_EQ(said.rfind("quarvel: cannot open a window: ", 0), 0u) << quiet.err;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << quiet.err;
    environment.push_back("QUARVEL_DEBUG=1");
    auto told = run({QUARVEL, "--display", "window"}, environment, "/tmp", 20s);
    EXPECT_EQ(told.status, 1);
    EXPECT_NE(told.err.find("XDG_RUNTIME_DIR"), std::string::npos) << told.err;
}

TEST(WindowWithoutDisplayTest, AWindowAskedForWithoutADisplayIsAFailureNotAHang) {
    auto result = run({QUARVEL, "--display", "window"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, "/tmp", 20s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot open a window"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
