// The window, on an X server of the test's own: the screen at the key wait
// pixel for pixel as the headless screenshot of the same run, at scale 1
// and scale 2, and nearest-neighbour at any size; a key ends the wait and
// the text screen with the credits follows, drawn from its own dots; host
// keys are never a key; Ctrl+C breaks and the screen stays; closing the
// window mid-show ends the run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <signal.h>

#include "demo/credits.h"
#include "viewers/window/picture_fit.h"
#include "session/scale_filter.h"
#include "frames/frame.h"
#include "frames/png_file.h"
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

// An RGB picture and its size.
struct Picture {
    // Three bytes a pixel, rows from the top without padding: pixel (x, y) starts at (y * width +
    // x) * 3.
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
};

// The text screen the program leaves: mode 03h set, then the credits, at
// the 720 x 400 dots the adapter draws.
Picture credits_screen() {
    // The expected picture is made in the test's own process, by the same emulated BIOS, DOS and
    // adapter calls, and not grabbed from a window, so it can be compared at whatever size the
    // window scales it to.
    test::TestPc machine;
    std::string error;
    auto rom = pc::VideoRom::load("/usr/share/seabios/vgabios-stdvga.bin", error);
    machine.pc().bios.install_font(rom->font_8x16());
    pc::Registers regs;
    // For interrupt 10h, AH = 0 is the call that sets a mode and AL = 3 is the 80 x 25 text mode.
    // The credits are written after it, since setting the mode clears the screen.
    regs.ax = 0x0003;
    machine.pc().bios.interrupt_10h(regs);
    for (const char* line : CREDIT_LINES) machine.pc().dos.console_line(line);
    const pc::ScreenView view = machine.pc().adapter.view();
    std::vector<host::FramePixel> dots(size_t(host::TEXT_FRAME_WIDTH) * host::TEXT_FRAME_HEIGHT);
    host::compose_native_frame(view, dots.data(), host::TEXT_FRAME_WIDTH);
    return {rgb_of(dots), host::TEXT_FRAME_WIDTH, host::TEXT_FRAME_HEIGHT};
}

// The pixels of a grab of the whole window that are not what
// nearest-neighbour scaling of source into area gives: black outside it,
// inside it each pixel one of the source pixels it covers (a pixel that
// straddles two source columns or rows may take either, as renderers round
// differently). A smoothed picture fails at every edge it blurs.
size_t misdrawn(const std::vector<uint8_t>& grab, int width, int height, const host::PictureRect& area,
                const Picture& source) {
    // A grab of the wrong size or an empty area gives one more than the grab's bytes: at least 1
    // even for an empty grab, so it cannot pass for a perfect picture.
    if (grab.size() != size_t(width) * height * 3 || area.width <= 0 || area.height <= 0) return grab.size() + 1;
    // From 640 columns to 800, output column 0 covers source column 0 alone, column 1 covers 0 to
    // 1 (640 / 800 = 0, and 2079 / 800 - 1 = 1) and column 4 covers 3 alone. The end is rounded up
    // and then taken back by one, so both ends are included. The product is made in 64 bits.
    auto span = [](int at, int out, int in) {  // the source positions that output position at covers
        return std::make_pair(int(int64_t(at) * in / out), int((int64_t(at + 1) * in + out - 1) / out) - 1);
    };
    size_t wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &grab[(size_t(y) * width + x) * 3];
            int ax = x - area.x, ay = y - area.y;
            if (ax < 0 || ay < 0 || ax >= area.width || ay >= area.height) {
                // A lit pixel in the black border counts once, whatever number of its channels is
                // lit.
                wrong += pixel[0] || pixel[1] || pixel[2];
                continue;
            }
            auto [x0, x1] = span(ax, area.width, source.width);
            auto [y0, y1] = span(ay, area.height, source.height);
            bool found = false;
            for (int sy = y0; sy <= y1 && !found; ++sy)
                for (int sx = x0; sx <= x1 && !found; ++sx)
                    found = std::equal(pixel, pixel + 3, &source.rgb[(size_t(sy) * source.width + sx) * 3]);
            wrong += !found;
        }
    return wrong;
}

// Whether anything of the show is on the screen yet.
bool shows_something(const std::vector<uint8_t>& rgb) {
    // Until the first picture is drawn the window is black, so one byte that is not 0 is enough.
    return std::any_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v != 0; });
}

// Counts bytes, not pixels: one wrong pixel may add up to 3. Pictures of unlike size give the
// larger size, never 0, but two empty ones are equal, which is why the tests check the expected
// picture's size first.
size_t differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Every 2 x 2 block of the grab is one pixel of the picture.
std::vector<uint8_t> halve(const std::vector<uint8_t>& rgb, int width, int height) {
    // Takes one pixel from each block, so width and height must be even: 1280 x 960 becomes 640 x
    // 480, the size of the screenshot it is compared with.
    std::vector<uint8_t> half;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = rgb[(size_t(y) * width + x) * 3 + c];
                bool same = v == rgb[(size_t(y) * width + x + 1) * 3 + c] && v == rgb[(size_t(y + 1) * width + x) * 3 + c] &&
                            v == rgb[(size_t(y + 1) * width + x + 1) * 3 + c];
                // A block whose four pixels differ gives the inverse of its top left byte, 0x20
                // becoming 0xDF. Were the byte itself kept, a block with a right corner and three
                // wrong pixels would go unnoticed.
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
    // Built with the address sanitizer, the run gets the modules that exist on this machine,
    // separated by spaces; one that is missing is left out, as the loader would complain of it on
    // standard error, which the tests read.
    std::string preload;
    for (const char* module : {"/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/libglapi.so.0",
                               "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        if (fs::exists(module)) preload += std::string(preload.empty() ? "" : " ") + module;
    environment.push_back("LD_PRELOAD=" + preload);
    // The preloaded modules come before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set for the test run are kept, with a colon before the added one. Without it
    // the sanitizer would refuse to start, as its runtime is not the first library loaded.
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
#endif
    return environment;
}

// What quarvel said on standard error: under the leak checker its count of
// what was suppressed follows.
std::string said(const std::string& err) { return err.substr(0, err.find("-----------------------------------------------")); }

// Whether the X server shows no pointer: its image, wherever it is, has
// not one pixel that is not wholly transparent.
bool pointer_hidden(const std::string& display) {
    ::Display* x = XOpenDisplay(display.c_str());
    // No connection and no pointer image both give false: the pointer counts as hidden when the
    // server has shown an image to prove it, not when the question failed.
    if (!x) return false;
    bool hidden = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(x)) {
        hidden = true;
        // The pixels are ARGB, 32 bits each in an unsigned long, so a shift by 24 leaves the
        // alpha. A single pixel with some alpha makes the whole pointer visible.
        for (int i = 0; i < image->width * image->height; ++i) hidden = hidden && (image->pixels[i] >> 24) == 0;
        XFree(image);
    }
    XCloseDisplay(x);
    return hidden;
}

// Drops files on a window as a file manager does: XDND version 5 spoken
// from a window of the test's own, the files served as a text/uri-list
// when the target asks for the selection. False when the target does not
// take the drop to its end (XdndFinished) within a few seconds.
bool drop_files(const std::string& display, unsigned long target, const std::vector<std::string>& paths) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    auto atom = [&](const char* name) { return XInternAtom(x, name, False); };
    // The source window is never mapped. It is there to own the selection, to be named in the
    // messages and to receive the target's replies.
    Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    Atom uri_list = atom("text/uri-list"), selection = atom("XdndSelection");
    // The selection is owned before the first message goes out, because the target may ask for its
    // contents from then on.
    XSetSelectionOwner(x, selection, source, CurrentTime);
    // The first data word of each message is the source window, which is how the target knows whom
    // to answer; the other four depend on the message type.
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(x, target, False, NoEventMask, &event);
        XFlush(x);
    };
    // Waits for the client message of type, serving the selection meanwhile.
    auto await = [&](const char* type) {
        // The wait ends with true at the message wanted, or false after 5 seconds. drop_files
        // waits twice, so a target that is slow both times can take about 10 seconds.
        Atom wanted = atom(type);
        auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            // XNextEvent would block with no limit when nothing is there, so the connection is
            // polled for 100 ms at a time and the deadline looked at between.
            if (!XPending(x)) {
                pollfd ready{ConnectionNumber(x), POLLIN, 0};
                ::poll(&ready, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == ClientMessage && event.xclient.message_type == wanted) return true;
            // Events that are neither the wanted message nor a request for the selection are
            // dropped, among them client messages of another type.
            if (event.type != SelectionRequest) continue;
            XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            // The reply starts with property None, which tells the requestor that the selection
            // cannot be had in that form. It is replaced below for text/uri-list, once the list
            // has been stored; a request for another form still gets its answer and does not hang.
            reply.xselection = {SelectionNotify, 0, True, x, request.requestor, request.selection, request.target,
                                None, request.time};
            if (request.target == uri_list) {
                std::string list;
                for (const std::string& path : paths) list += "file://" + path + "\r\n";
                XChangeProperty(x, request.requestor, request.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.xselection.property = request.property;
            }
            // The property is written before the notice is sent, since the requestor reads it as
            // soon as the notice arrives.
            XSendEvent(x, request.requestor, False, NoEventMask, &reply);
            XFlush(x);
        }
        return false;
    };
    // The window's place is relative to its parent, while XdndPosition wants root coordinates. The
    // two agree here because the tests that drop files run without a window manager, whose frame
    // would come between.
    XWindowAttributes where{};
    XGetWindowAttributes(x, target, &where);
    // The protocol version stands in the top byte of the second word. The low bit stays 0, which
    // says that the types offered, here just one, are in the message itself.
    send("XdndEnter", 5L << 24, long(uri_list), 0, 0);
    // The middle of the window packed into one word, x above y: a 640 x 480 window at the origin
    // gives 320 << 16 | 240.
    send("XdndPosition", 0, long((where.x + where.width / 2) << 16 | (where.y + where.height / 2)), CurrentTime,
         long(atom("XdndActionCopy")));
    bool finished = await("XdndStatus");
    // The drop is sent once the target has answered the position. The result rests on
    // XdndFinished, which comes after the target is through with the files; both waits serve the
    // selection, so it may ask for them in either.
    if (finished) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        finished = await("XdndFinished");
    }
    // Reached on success and on failure alike, so a drop that timed out leaves no window and no
    // connection behind for the next one.
    XDestroyWindow(x, source);
    XCloseDisplay(x);
    return finished;
}

// A picture file of one colour, 64 x 48.
void write_picture(const fs::path& path, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64 * 48; ++i) rgb.insert(rgb.end(), {r, g, b});
    std::string error;
    auto png = tools::png_of_rgb(64, 48, rgb, error);
    // ASSERT_TRUE returns from this helper alone and needs it to be void. On a failure no file is
    // written and the calling test goes on.
    ASSERT_TRUE(png) << error;
    test::write_bytes(path, *png);
}

// Each test has an X server and a scratch folder to itself, so window titles, the settings file
// and the numbers of the screenshots start afresh. Within one test start may be called again, and
// what the earlier run left in the folder is then still there.
class WindowTest : public test::ScratchDirTest {
protected:
    WindowTest() : ScratchDirTest("quarvel-window") {}
    void SetUp() override {
        // The skip comes before the folder and the server are made. TearDown still runs after a
        // skip, and resetting the empty optionals does nothing.
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        ScratchDirTest::SetUp();
        // A failed assertion in the base class returns from the base's SetUp alone, so it has to
        // be asked about here before the server is started.
        if (HasFatalFailure()) return;
        x.emplace();
    }
    void TearDown() override {
        // The program goes before its X server, or it would see the connection lost; the folder
        // goes last, as the program runs in it and writes to it.
        quarvel.reset();
        x.reset();
        ScratchDirTest::TearDown();
    }
    // Its settings in the test's own folder, config/quarvel/settings.
    void start(std::vector<std::string> arguments) {
        // The program's path comes first, as argv[0]. The state log and the settings go to the
        // scratch folder, so the run neither reads nor changes the settings of whoever runs the
        // tests.
        arguments.insert(arguments.begin(), QUARVEL);
        std::vector<std::string> environment = window_environment(x->name());
        environment.push_back("QUARVEL_STATE_LOG=" + (dir / "states.log").string());
        environment.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        quarvel.emplace(arguments, environment, dir.string());
    }
    // What the live core has said so far: the states it reported, with the
    // bus clock then, and the keys it handed the program.
    live::StateLog log() const { return live::read_state_log(dir / "states.log"); }
    fs::path settings_file() const { return dir / "config" / "quarvel" / "settings"; }
    // The window once its title holds part.
    unsigned long window_titled(const std::string& part) {
        // Tries for up to 30 seconds and gives 0 if no title matched, so callers check for 0
        // before they use the number. Titles change during a run, and a part such as "press a key"
        // therefore also tells which stage was reached.
        unsigned long window = 0;
        eventually([&] { return (window = x->find_window(part)) != 0; }, 30s);
        return window;
    }
    std::vector<uint8_t> screenshot_of_the_same_run() {
        // The same program without a window, in the same folder; a second call in one test writes
        // over shot.png. Its picture is independent of the window's drawing code, and the window
        // is judged by it.
        auto shot = run({QUARVEL, "--display", "none", "--screenshot", "shot.png"}, {}, dir.string());
        EXPECT_EQ(shot.status, 0) << shot.err;
        return decode_png(dir / "shot.png");
    }

    std::optional<Xvfb> x;
    std::optional<Child> quarvel;
};

TEST_F(WindowTest, ThePromptScreenIsTheScreenshotAndAKeyBringsTheCredits) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    // Two empty pictures would differ by 0 bytes, so a screenshot that failed to decode has to
    // stop the test here.
    ASSERT_EQ(expected.size(), 640u * 480u * 3u);
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_NE(x->title(window).find("QUARVEL.EXE, mode 72h"), std::string::npos) << x->title(window);
    // At scale 1 the window has exactly the screenshot's size, so the grab can be compared byte
    // for byte without undoing any scaling.
    ASSERT_EQ(x->size(window), std::make_pair(640, 480));
    EXPECT_EQ(differences(x->grab(window, 640, 480), expected), 0u);
    EXPECT_EQ(quarvel->out(), "") << "no credits before the key";

    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_NE(window_titled("the program has ended"), 0u);
    EXPECT_NE(x->title(window).find("mode 03h, 80 x 25 text"), std::string::npos) << x->title(window);
    // The 720 x 400 dots straight to the window: no grey between strokes.
    EXPECT_EQ(misdrawn(x->grab(window, 640, 480), 640, 480, {0, 0, 640, 480}, credits_screen()), 0u);
    EXPECT_EQ(quarvel->out(), credits_text());
    // wait gives an empty result when the time runs out, so false means that the program is still
    // running.
    EXPECT_FALSE(quarvel->wait(200ms)) << "the text screen stays up until a key";

    ASSERT_EQ(x->type(window, "Return"), 0);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    // Looked at again after the end: the key that closes the text screen must not print the
    // credits a second time.
    EXPECT_EQ(quarvel->out(), credits_text());
}

TEST_F(WindowTest, AtScaleTwoEveryPixelIsATwoByTwoBlock) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    start({"--scale", "2", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    // halve needs exactly 1280 x 960; at another size the blocks would be read from the wrong
    // rows.
    ASSERT_EQ(x->size(window), std::make_pair(1280, 960));
    EXPECT_EQ(differences(halve(x->grab(window, 1280, 960), 1280, 960), expected), 0u);
    // Closing the window at the key wait ends the run: no credits.
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "");
}

TEST_F(WindowTest, CtrlCAtTheKeyWaitBreaksAsDosDoesAndTheScreenStaysUntilAKey) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    // Two runs, one left with an ordinary key and one with the host key F12. Both must leave the
    // stopped screen with status 0.
    for (const char* key : {"Return", "F12"}) {
        SCOPED_TRACE(key);
        start({"--scale", "1", "--turbo"});
        unsigned long window = window_titled("press a key");
        ASSERT_NE(window, 0u) << quarvel->err();
        ASSERT_EQ(x->type(window, "ctrl+c"), 0);
        // DOS leaves mode 72h as it was: the picture stays, and says why.
        ASSERT_NE(window_titled("stopped with Ctrl+C"), 0u) << quarvel->err();
        EXPECT_NE(x->title(window).find("mode 72h"), std::string::npos) << x->title(window);
        EXPECT_EQ(differences(x->grab(window, 640, 480), expected), 0u);
        // The output is compared whole: the break prints ^C and a line end, and no credits follow.
        EXPECT_EQ(quarvel->out(), "^C\r\n");
        ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
        // The number is left out because the second run finds the first one's screenshot in the
        // folder and takes the next number.
        ASSERT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-") != std::string::npos; }, 5s))
            << x->title(window);
        EXPECT_FALSE(quarvel->wait(0ms)) << "a host key is no key";
        ASSERT_EQ(x->type(window, key), 0);
        EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
        EXPECT_EQ(quarvel->out(), "^C\r\n");
    }
}

TEST_F(WindowTest, HostKeysAtTheCreditsNeitherCountAsAKeyNorEndTheRun) {
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_NE(window_titled("the program has ended"), 0u);
    // The screenshot's note in the title says the keys before it were
    // taken, in order.
    for (const char* key : {"shift+F12", "Pause", "shift+F12", "Pause", "F10", "F10", "ctrl+F12"})
        ASSERT_EQ(x->type(window, key), 0) << key;
    ASSERT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-001.png") != std::string::npos; }, 5s))
        << x->title(window) << "\n" << quarvel->err();
    EXPECT_NE(x->title(window).find("the program has ended"), std::string::npos) << x->title(window);
    EXPECT_FALSE(quarvel->wait(0ms)) << "a host key ended the run";
    EXPECT_TRUE(fs::exists(dir / "quarvel-001.png"));
    // F12 at the text screen ends the run like another key. The credits were printed before it,
    // unlike with F12 at the key wait, where none come.
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), credits_text());
}

// How many pixels of the grab outside area are not black.
size_t lit_outside(const std::vector<uint8_t>& grab, int width, int height, const host::PictureRect& area) {
    // misdrawn checks the border too, but adds the blended pixels inside to its count. For a
    // smoothed picture, whose inside is expected to differ, the border has to be counted by
    // itself.
    size_t lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &grab[(size_t(y) * width + x) * 3];
            bool inside = x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
            lit += !inside && (pixel[0] || pixel[1] || pixel[2]);
        }
    return lit;
}

TEST_F(WindowTest, AnySizeShowsThePictureAsLargeAsFitsAndF10GoesRoundTheScaleFilters) {
    Picture expected{screenshot_of_the_same_run(), 640, 480};
    ASSERT_EQ(expected.rgb.size(), 640u * 480u * 3u);
    using host::ScaleFilter;
    // A window of 1000 x 600 (maximised on a small screen, say): 800 x 600
    // at 1.25, or 640 x 480 when only whole factors will do; smoothed, the
    // same area as nearest, its edges blended.
    const host::PictureRect filled{100, 0, 800, 600}, whole{180, 60, 640, 480};
    // What one filter is asked for with and how the title names it. The nearest filter has empty
    // strings for both: it is the default and the title does not mention it.
    struct Look {
        ScaleFilter filter;
        const char* arguments;
        const char* title;  // what the title says of it
    };
    const Look looks[] = {{ScaleFilter::nearest, "", ""},
                          {ScaleFilter::sharp, "--sharp", ", sharp pixels"},
                          {ScaleFilter::smooth, "--scale-filter=smooth", ", smoothed"}};
    // The filter's number is the index, so the rows must stand in the order of the ScaleFilter
    // values.
    auto look_of = [&](ScaleFilter filter) { return looks[size_t(filter)]; };
    for (ScaleFilter first : {ScaleFilter::nearest, ScaleFilter::sharp}) {
        SCOPED_TRACE(look_of(first).arguments);
        std::vector<std::string> arguments{"--scale", "1", "--turbo"};
        // An empty argument is left out, as the program would get it as a word of its own.
        if (*look_of(first).arguments) arguments.push_back(look_of(first).arguments);
        start(arguments);
        unsigned long window = window_titled("press a key");
        ASSERT_NE(window, 0u) << quarvel->err();
        x->resize(window, 1000, 600);
        ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(1000, 600); }, 10s));
        ScaleFilter now = first;
        // The filter expected moves on after each pass, just after F10 was typed at its end.
        // Starting from sharp the three passes are sharp, smooth and nearest, and now is sharp
        // again when the loop ends.
        for (int step = 0; step < 3; ++step, now = host::next_scale_filter(now)) {
            const Look& look = look_of(now);
            SCOPED_TRACE(host::scale_filter_name(now));
            // The words before and after are part of the search, so for nearest "colours - press a
            // key" also proves that no filter is named between them.
            EXPECT_TRUE(eventually([&] { return x->title(window).find(std::string("colours") + look.title + " - press a key") != std::string::npos; }, 10s))
                << x->title(window);
            // Whole factors give 1 for 1000 x 600, as 600 holds 480 once; the other two filters
            // fill the height at 1.25.
            const host::PictureRect& area = now == ScaleFilter::sharp ? whole : filled;
            if (now == ScaleFilter::smooth) {
                // Smoothing has no exact picture to compare with. It is shown by two things at
                // once: nothing lit outside the area, and more than 1000 pixels that are no pixel
                // of the source.
                EXPECT_TRUE(eventually([&] {
                    std::vector<uint8_t> grab = x->grab(window, 1000, 600);
                    return lit_outside(grab, 1000, 600, area) == 0 && misdrawn(grab, 1000, 600, area, expected) > 1000;
                }, 10s)) << "not smoothed: " << lit_outside(x->grab(window, 1000, 600), 1000, 600, area) << " " << misdrawn(x->grab(window, 1000, 600), 1000, 600, area, expected);
            } else {
                // Grabbed again until it fits, because the title may change before the new drawing
                // is on the screen.
                EXPECT_TRUE(eventually([&] { return misdrawn(x->grab(window, 1000, 600), 1000, 600, area, expected) == 0; }, 10s))
                    << misdrawn(x->grab(window, 1000, 600), 1000, 600, area, expected) << " pixels misdrawn";
            }
            ASSERT_EQ(x->type(window, "F10"), 0);
        }
        // Round to the first again; the text screen at the same size, from
        // its own dots.
        ASSERT_EQ(now, first);
        ASSERT_EQ(x->type(window, "space"), 0);
        ASSERT_NE(window_titled("the program has ended"), 0u);
        // After three presses of F10 the first filter is back, and the text screen must fill the
        // same area as the picture did, though it is made from 720 x 400 dots.
        const host::PictureRect& area = first == ScaleFilter::sharp ? whole : filled;
        EXPECT_TRUE(eventually(
            [&] { return misdrawn(x->grab(window, 1000, 600), 1000, 600, area, credits_screen()) == 0; }, 10s))
            << misdrawn(x->grab(window, 1000, 600), 1000, 600, area, credits_screen()) << " pixels misdrawn";
        EXPECT_EQ(quarvel->out(), credits_text()) << "F10 is no key for the program";
        ASSERT_EQ(x->type(window, "Return"), 0);
        EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    }
}

TEST(WindowPictureFitTest, TheLargestFourByThreeCentredOrWholeFactorsWhenSharp) {
    struct Case {
        int width, height;
        host::PictureRect any, sharp;
    };
    // For 1366 x 768 the height decides: 768 * 4 / 3 = 1024 wide, and (1366 - 1024) / 2 = 171 to
    // the left. In whole factors 640 x 480 fits once, at 363, 144. For 320 x 200 the height holds
    // 66 steps of 3 rows, so 264 x 198 keeps 4:3 exactly. A window without width gives the empty
    // rectangle.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {1366, 768, {171, 0, 1024, 768}, {363, 144, 640, 480}},
        {1920, 1080, {240, 0, 1440, 1080}, {320, 60, 1280, 960}},
        {1000, 600, {100, 0, 800, 600}, {180, 60, 640, 480}},
        {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
        {641, 2000, {0, 760, 640, 480}, {0, 760, 640, 480}},  // a tall window: 4:3 to the pixel, the spare one left
        {320, 200, {28, 1, 264, 198}, {28, 1, 264, 198}},      // below 640 x 480 whole factors cannot be had
        {0, 480, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::fit_picture(c.width, c.height, false), c.any) << c.width << " x " << c.height;
        EXPECT_EQ(host::fit_picture(c.width, c.height, true), c.sharp) << c.width << " x " << c.height << " sharp";
    }
}

TEST_F(WindowTest, ClosingTheWindowMidShowEndsTheRunCleanly) {
    // At the period pace the show takes about ten seconds; it is closed as
    // soon as the first picture shows.
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    // The title names the mode as soon as it is set, when the window may still be black. Waiting
    // for a lit pixel makes sure that the close comes during the show.
    ASSERT_TRUE(eventually([&] { return shows_something(x->grab(window, 640, 480)); }, 10s));
    // Should the show have reached its key wait already, the test would pass without having tried
    // what it is for, so it stops here.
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
    // The window has its new size before the picture is drawn at that size, so the grab is
    // repeated until it matches.
    ASSERT_TRUE(eventually(
        [&] {
            full = x->grab(window, 1280, 1024);
            std::vector<uint8_t> middle;
            // 1024 - 960 leaves 64 rows, 32 above and 32 below, so the picture is rows 32 to 991.
            // It takes the full 1280 columns, and the cut gives halve the exact 1280 x 960 it
            // needs.
            for (int y = 32; y < 32 + 960; ++y)
                middle.insert(middle.end(), full.begin() + (size_t(y) * 1280) * 3, full.begin() + (size_t(y) * 1280 + 1280) * 3);
            return differences(halve(middle, 1280, 960), expected) == 0;
        },
        10s));
    ASSERT_EQ(x->type(window, "F11"), 0);
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(640, 480); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    // The picture must come back at scale 1 byte for byte, with nothing left from the larger
    // drawing.
    EXPECT_TRUE(eventually([&] { return differences(x->grab(window, 640, 480), expected) == 0; }, 10s))
        << differences(x->grab(window, 640, 480), expected) << " bytes differ after fullscreen and back";
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, ThePointerHidesInFullscreenAndWhenItStandsStillInAWindow) {
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    // The place is relative to the window, so it stays over the picture wherever the window is.
    // The status is xdotool's: 0 means the move was sent, not that the program has seen it yet.
    auto move_to = [&](int x_at, int y_at) {
        return run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x_at), std::to_string(y_at)},
                   {"DISPLAY=" + x->name()}, "/", 20s).status;
    };
    ASSERT_EQ(move_to(100, 100), 0);
    EXPECT_TRUE(eventually([&] { return !pointer_hidden(x->name()); }, 5s)) << "moved, it shows";
    // Nothing is sent between this wait and the one before, so the pointer can vanish only because
    // it stood still.
    EXPECT_TRUE(eventually([&] { return pointer_hidden(x->name()); }, 5s)) << "still, it hides";
    ASSERT_EQ(move_to(200, 150), 0);
    EXPECT_TRUE(eventually([&] { return !pointer_hidden(x->name()); }, 5s)) << "moved again, it shows again";
    ASSERT_EQ(x->type(window, "F11"), 0);
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(1280, 1024); }, 10s));
    // The window takes events in order: once the screenshot's note is in
    // the title, the move before it was seen.
    ASSERT_EQ(move_to(300, 200), 0);
    ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
    ASSERT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-001.png") != std::string::npos; }, 5s));
    // Asked once and not waited for: a pointer that showed for a moment and then hid again would
    // pass a repeated look.
    EXPECT_TRUE(pointer_hidden(x->name())) << "in fullscreen it stays hidden when it moves";
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, TheWindowsPlaceSizeAndFilterAreKeptForTheNextRunAndTheCommandLineWins) {
    start({"--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    // The X server's screen is 1280 x 1024: scale 2 takes 1280 x 960, and scale 3 would need 1920
    // x 1440.
    EXPECT_EQ(x->size(window), std::make_pair(1280, 960)) << "none kept yet: the largest scale that fits";
    x->resize(window, 800, 600);
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(800, 600); }, 10s));
    // One press goes from nearest to sharp. Size and filter thus both differ from the defaults and
    // can be told from them in the next run.
    ASSERT_EQ(x->type(window, "F10"), 0);
    ASSERT_TRUE(eventually([&] { return x->title(window).find("sharp pixels") != std::string::npos; }, 5s));
    x->close(window);
    ASSERT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    // Read after the program has ended, when the file can no longer change under the test; the
    // copy is compared with the file again at the end.
    std::string kept = read_text(settings_file());
    for (const char* line : {"window-width = 800\n", "window-height = 600\n", "fullscreen = no\n", "scale-filter = sharp\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " not in\n" << kept;

    struct Case {
        std::vector<std::string> arguments;
        std::pair<int, int> size;
        bool sharp;
    };
    // The three runs share the file the first one left. The second overrides it, and the third,
    // without settings, has to come out as the very first run did: 1280 x 960 and nearest.
    const Case cases[] = {
        {{"--turbo"}, {800, 600}, true},                                      // as it was left
        {{"--turbo", "--scale", "1", "--scale-filter", "nearest"}, {640, 480}, false},  // the command line wins
        {{"--turbo", "--no-settings"}, {1280, 960}, false},                   // as if there were none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        start(c.arguments);
        window = window_titled("press a key");
        ASSERT_NE(window, 0u) << quarvel->err();
        EXPECT_EQ(x->size(window), c.size);
        EXPECT_EQ(x->title(window).find("sharp pixels") != std::string::npos, c.sharp) << x->title(window);
        x->close(window);
        ASSERT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    }
    // The whole text is compared, so the second run's scale and filter from the command line must
    // not have found their way into the file either.
    EXPECT_EQ(read_text(settings_file()), kept) << "nothing chosen in the window, nothing written";
}

TEST_F(WindowTest, ADamagedSettingsFileIsNamedAndTheRunGoesOn) {
    fs::create_directories(settings_file().parent_path());
    // The first line is good and the second is not. The title below must not say sharp pixels, for
    // a damaged file is dropped whole and not line by line.
    test::write_text(settings_file(), "scale-filter = sharp\nwindow-width = wide\n");
    start({"--turbo", "--scale", "1"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_EQ(x->title(window).find("sharp pixels"), std::string::npos) << "none of it is taken";
    x->close(window);
    ASSERT_EQ(quarvel->wait(20s), 0) << quarvel->err();
    // said cuts off what the leak checker may add after the program has ended, so the rest can be
    // compared as one exact text, line number and allowed range included.
    EXPECT_EQ(said(quarvel->err()), "quarvel: note: the settings file " + settings_file().string() +
                                  " is damaged (line 2: window-width must be a whole number from 160 to 16384, not "
                                  "'wide'); it is ignored\n");
}

TEST_F(WindowTest, TheScreenshotKeyWritesInTheFolderTheSettingsName) {
    fs::create_directories(settings_file().parent_path());
    fs::create_directory(dir / "shots");
    test::write_text(settings_file(), "screenshot-folder = " + (dir / "shots").string() + "\n");
    start({"--turbo", "--scale", "1"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
    // With a folder set, the title gives the whole path instead of the bare name, which is why the
    // search is for the full string.
    std::string written = (dir / "shots" / "quarvel-001.png").string();
    EXPECT_TRUE(eventually([&] { return x->title(window).find("saved " + written) != std::string::npos; }, 5s))
        << x->title(window);
    EXPECT_EQ(decode_png(written).size(), 640u * 480u * 3u);
    // The run's own folder is where the file would go without the setting.
    EXPECT_FALSE(fs::exists(dir / "quarvel-001.png"));
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, TwoPicturesDroppedOnTheWindowStartTheShowWithThem) {
    write_picture(dir / "red.png", 200, 30, 30);
    write_picture(dir / "blue.png", 30, 30, 200);
    // The same two pictures given on the command line of a headless run show what the dropped ones
    // must lead to. Their order counts: red first, as in the drops.
    auto shot = run({QUARVEL, "--display", "none", "--pictures", (dir / "red.png").string(), (dir / "blue.png").string(),
                     "--screenshot", "pictures.png"}, {}, dir.string());
    ASSERT_EQ(shot.status, 0) << shot.err;
    std::vector<uint8_t> expected = decode_png(dir / "pictures.png");
    ASSERT_EQ(expected.size(), 640u * 480u * 3u);
    std::vector<uint8_t> built_in = screenshot_of_the_same_run();
    // If the two screens were alike, the comparison after the drop would hold without any drop, so
    // the test stops.
    ASSERT_NE(differences(expected, built_in), 0u);

    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> drops;  // one XDND drop each
    };
    const Case cases[] = {
        {"both at once", {{(dir / "red.png").string(), (dir / "blue.png").string()}}},
        // The first waits in the title; a file that cannot be read is said
        // and passed over.
        {"one by one", {{(dir / "red.png").string()}, {(dir / "no-such.png").string()}, {(dir / "blue.png").string()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({"--scale", "1", "--turbo"});
        unsigned long window = window_titled("press a key");
        ASSERT_NE(window, 0u) << quarvel->err();
        EXPECT_EQ(differences(x->grab(window, 640, 480), built_in), 0u);
        // Handles the drops before the last, each of which leaves the show waiting. With both
        // files in one drop there is none and the loop is passed over; one by one, d = 0 is the
        // red picture and d = 1 the file that does not exist.
        for (size_t d = 0; d + 1 < c.drops.size(); ++d) {
            ASSERT_TRUE(drop_files(x->name(), window, c.drops[d])) << "the window took no drop";
            const char* told = d == 0 ? "red.png dropped; drop the second picture" : "cannot use no-such.png: ";
            EXPECT_TRUE(eventually([&] { return x->title(window).find(told) != std::string::npos; }, 5s)) << x->title(window);
        }
        ASSERT_TRUE(drop_files(x->name(), window, c.drops.back())) << "the window took no drop";
        // The show from the start, to its key wait, with the two pictures.
        EXPECT_TRUE(eventually([&] { return differences(x->grab(window, 640, 480), expected) == 0; }, 30s))
            << x->title(window) << "\n" << quarvel->err();
        EXPECT_NE(x->title(window).find("press a key"), std::string::npos) << x->title(window);
        // The note about the first picture must be gone once the show has both, or it would still
        // be asking for a second.
        EXPECT_EQ(x->title(window).find("dropped"), std::string::npos) << x->title(window);
        // More than two drops is the case with the file that cannot be read. It is reported on
        // standard error as well as in the title.
        if (c.drops.size() > 2) {
            EXPECT_NE(quarvel->err().find("quarvel: cannot use no-such.png: "), std::string::npos) << quarvel->err();
        }
        ASSERT_EQ(x->type(window, "space"), 0);
        ASSERT_NE(window_titled("the program has ended"), 0u);
        ASSERT_EQ(x->type(window, "Return"), 0);
        EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
        EXPECT_EQ(quarvel->out(), credits_text()) << "one show's credits: the first was left at its key wait";
    }
}

// An EWMH window manager of Debian's (openbox) on the test's X server,
// and what the test asks of it through the protocol.
class WindowManager {
public:
    WindowManager(const std::string& display, const fs::path& home) : name_(display) {
        // Home, configuration and cache all point into the scratch folder, so the window manager
        // reads no settings of the user's and leaves nothing outside it.
        openbox_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                         std::vector<std::string>{"DISPLAY=" + display, "HOME=" + home.string(),
                                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                                  "XDG_CACHE_HOME=" + (home / "cache").string()},
                         home.string());
        // A connection of its own, apart from the program's and the fixture's. The methods below
        // use it without looking, while the destructor allows for one that did not open.
        x_ = XOpenDisplay(display.c_str());
    }
    ~WindowManager() {
        if (x_) XCloseDisplay(x_);
    }
    bool up() {
        // A manager that follows EWMH sets this property on the root window when it has taken
        // over. Before that, a request to maximise would have nobody to act on it.
        return eventually([&] { return !property(DefaultRootWindow(x_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); },
                          20s);
    }
    void maximise(unsigned long window) {
        // A window is not maximised by resizing it: the request goes to the root window, with the
        // two substructure masks, where the window manager picks it up. Both directions are asked
        // for in one message, so there is no step with just one of them set.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = long(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        event.xclient.data.l[2] = long(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        event.xclient.data.l[3] = 1;
        XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_);
    }
    bool maximised(unsigned long window) {
        // Reads what the manager has set on the window. The size alone would not do, since a
        // window can be as large without being maximised.
        std::vector<long> states = property(window, "_NET_WM_STATE", XA_ATOM);
        auto has = [&](const char* name) { return std::count(states.begin(), states.end(), long(atom(name))) == 1; };
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

private:
    Atom atom(const char* name) { return XInternAtom(x_, name, False); }
    std::vector<long> property(unsigned long window, const char* name, Atom type) {
        Atom got;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> values;
        // Reads up to 64 items and leaves the property in place. Data of format 32 comes as an
        // array of C longs, even where a long has 64 bits, hence the cast. A property that is not
        // there, or has another type, gives an empty list.
        if (XGetWindowProperty(x_, window, atom(name), 0, 64, False, type, &got, &format, &count, &after, &data) ==
                Success && data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return values;
    }

    std::string name_;
    std::optional<Child> openbox_;
    ::Display* x_ = nullptr;
};

TEST_F(WindowTest, AMaximisedWindowIsMaximisedAgainAfterFullscreen) {
    if (!have("openbox")) GTEST_SKIP() << "openbox is not installed";
    WindowManager manager(x->name(), dir);
    // The manager has to be running before the program opens its window, so that the window is
    // under its care from the start.
    ASSERT_TRUE(manager.up()) << "openbox did not start";
    start({"--scale", "1", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(640, 480); }, 10s));
    manager.maximise(window);
    // The width left by the manager's frame is not known beforehand, so anything above 1000 will
    // do here, and the size actually reached is noted for the comparison after fullscreen.
    ASSERT_TRUE(eventually([&] { return manager.maximised(window) && x->size(window).first > 1000; }, 10s));
    std::pair<int, int> maximised = x->size(window);
    ASSERT_EQ(x->type(window, "F11"), 0);
    ASSERT_TRUE(eventually([&] { return x->size(window) == std::make_pair(1280, 1024); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    ASSERT_EQ(x->type(window, "F11"), 0);
    // Size and state are asked for together: a window put back at the right size but no longer
    // marked as maximised would fail.
    EXPECT_TRUE(eventually([&] { return x->size(window) == maximised && manager.maximised(window); }, 10s))
        << x->size(window).first << " x " << x->size(window).second << ", maximised " << manager.maximised(window);
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, FullscreenFromTheStartAndBack) {
    start({"--scale", "1", "--turbo", "--fullscreen"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_TRUE(eventually([&] { return x->size(window) == std::make_pair(1280, 1024); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    ASSERT_EQ(x->type(window, "F11"), 0);
    // The window was never seen at this size before. Leaving fullscreen must therefore use the
    // size that --scale 1 asks for, not one remembered from an earlier moment.
    EXPECT_TRUE(eventually([&] { return x->size(window) == std::make_pair(640, 480); }, 10s))
        << x->size(window).first << " x " << x->size(window).second;
    x->close(window);
    EXPECT_EQ(quarvel->wait(20s), 0) << quarvel->err();
}

TEST_F(WindowTest, F12LeavesMidShowAtOnceAndTheTitleSaysSo) {
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    EXPECT_NE(x->title(window).find("(F12 leaves)"), std::string::npos) << x->title(window);
    ASSERT_TRUE(eventually([&] { return shows_something(x->grab(window, 640, 480)); }, 10s));
    ASSERT_EQ(x->type(window, "F12"), 0);
    // Five seconds are fewer than the show takes at this pace, so a program that merely ran on to
    // its end would be too late.
    EXPECT_EQ(quarvel->wait(5s), 0) << quarvel->err();
    EXPECT_EQ(quarvel->out(), "") << "no key wait, no credits";
    // Searches for the program's own prefix instead of asking for an empty text, as the leak
    // checker may write there too.
    EXPECT_EQ(quarvel->err().find("quarvel:"), std::string::npos) << quarvel->err();
}

TEST_F(WindowTest, PauseHoldsTheClockAndTheScreenUntilPressedAgainAndTheStatesComeInOrder) {
    start({"--scale", "1", "--speed", "2"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    // Paused while the picture changes from one look to the next.
    std::vector<uint8_t> before = x->grab(window, 640, 480);
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<uint8_t> now = x->grab(window, 640, 480);
            // exchange stores the new grab in before and hands back the old one, so each turn
            // compares two grabs in a row. The first difference means that the picture is moving
            // just then.
            return differences(std::exchange(before, now), now) != 0;
        },
        10s));
    ASSERT_EQ(x->type(window, "Pause"), 0);
    // The held frame goes to the X server before the title that says so,
    // and the title before the report.
    ASSERT_TRUE(eventually([&] { return log().last_state() == "paused"; }, 5s)) << x->title(window);
    EXPECT_NE(x->title(window).find("paused"), std::string::npos) << x->title(window);
    // The clock at the moment of the pause, as the program logged it. It is compared again after
    // the screenshots and the 20 looks.
    const uint64_t held_ns = log().states.back().second;
    std::vector<uint8_t> held = x->grab(window, 640, 480);
    // Two screenshots while paused, each one's note seen in the title: the
    // screen they take is the one held, and so is the window's, 20 looks on.
    for (const char* name : {"quarvel-001.png", "quarvel-002.png"}) {
        ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
        ASSERT_TRUE(eventually([&] { return x->title(window).find(std::string("saved ") + name) != std::string::npos; }, 5s))
            << x->title(window);
        // The file and the window are compared with the same held grab, so neither may have moved
        // on from it, nor may the two differ from each other.
        EXPECT_EQ(differences(decode_png(dir / name), held), 0u) << name << ": the show went on while paused";
    }
    for (int look = 0; look < 20; ++look)
        ASSERT_EQ(differences(x->grab(window, 640, 480), held), 0u) << "the show went on while paused";
    EXPECT_EQ(log().states.back(), std::make_pair(std::string("paused"), held_ns)) << "the clock moved while paused";
    // Paused with Pause and released with shift+F12: the two keys work the same switch, and either
    // undoes the other.
    ASSERT_EQ(x->type(window, "shift+F12"), 0);
    EXPECT_TRUE(eventually([&] { return x->title(window).find("paused") == std::string::npos; }, 5s)) << x->title(window);
    EXPECT_TRUE(eventually([&] { return differences(x->grab(window, 640, 480), held) != 0; }, 5s)) << "it goes on";
    ASSERT_NE(window_titled("press a key"), 0u);
    ASSERT_EQ(x->type(window, "space"), 0);
    ASSERT_NE(window_titled("the program has ended"), 0u);
    ASSERT_EQ(x->type(window, "Return"), 0);
    EXPECT_EQ(quarvel->wait(5s), 0) << quarvel->err();
    // The list is compared whole, so a state that is missing, doubled or out of order fails,
    // though each was waited for by itself above.
    EXPECT_EQ(log().state_names(), live::PAUSED_ONCE_STATES);
}

TEST_F(WindowTest, EveryKeyOfTheProgramReachesItAsDosDeliversIt) {
    // xdotool's name of a key and its chord, and the bytes DOS gives the
    // program for it.
    const struct {
        const char* key;
        // A key without a character comes as a 0 byte and then its code. Such rows give the length
        // 2, since a plain literal would end at the 0 and leave an empty string.
        std::string bytes;
    } rows[] = {
        {"F1", {"\0\x3B", 2}}, {"F2", {"\0\x3C", 2}}, {"F3", {"\0\x3D", 2}}, {"F4", {"\0\x3E", 2}},
        {"F5", {"\0\x3F", 2}}, {"F6", {"\0\x40", 2}}, {"F7", {"\0\x41", 2}}, {"F8", {"\0\x42", 2}},
        {"F9", {"\0\x43", 2}}, {"shift+F1", {"\0\x54", 2}}, {"ctrl+F2", {"\0\x5F", 2}},
        {"alt+F3", {"\0\x6A", 2}}, {"alt+F12", {"\0\x8C", 2}},
        {"Up", {"\0\x48", 2}}, {"Down", {"\0\x50", 2}}, {"Left", {"\0\x4B", 2}}, {"Right", {"\0\x4D", 2}},
        {"ctrl+Left", {"\0\x73", 2}}, {"ctrl+Right", {"\0\x74", 2}},
        {"Home", {"\0\x47", 2}}, {"End", {"\0\x4F", 2}}, {"Prior", {"\0\x49", 2}}, {"Next", {"\0\x51", 2}},
        {"ctrl+Home", {"\0\x77", 2}}, {"ctrl+End", {"\0\x75", 2}}, {"ctrl+Prior", {"\0\x84", 2}},
        {"ctrl+Next", {"\0\x76", 2}}, {"Insert", {"\0\x52", 2}}, {"Delete", {"\0\x53", 2}},
        {"KP_Up", {"\0\x48", 2}}, {"KP_Down", {"\0\x50", 2}}, {"KP_Left", {"\0\x4B", 2}},
        {"KP_Right", {"\0\x4D", 2}}, {"KP_Home", {"\0\x47", 2}}, {"KP_End", {"\0\x4F", 2}},
        {"KP_Prior", {"\0\x49", 2}}, {"KP_Next", {"\0\x51", 2}}, {"KP_Insert", {"\0\x52", 2}},
        {"KP_Delete", {"\0\x53", 2}}, {"KP_Enter", "\r"}, {"KP_Add", "+"},
        {"Return", "\r"}, {"ctrl+Return", "\n"}, {"Escape", "\x1B"}, {"BackSpace", "\b"},
        {"ctrl+BackSpace", "\x7F"}, {"Tab", "\t"}, {"shift+Tab", {"\0\x0F", 2}},
        {"alt+a", {"\0\x1E", 2}}, {"alt+x", {"\0\x2D", 2}}, {"alt+1", {"\0\x78", 2}}, {"alt+0", {"\0\x81", 2}},
        {"alt+minus", {"\0\x82", 2}}, {"alt+equal", {"\0\x83", 2}},
        {"ctrl+a", "\x01"}, {"ctrl+z", "\x1A"}, {"ctrl+bracketleft", "\x1B"}, {"ctrl+c", "\x03"},
        {"ctrl+Pause", "\x03"}, {"a", "a"}, {"shift+a", "A"}, {"1", "1"}, {"space", " "},
    };
    // A slow show, so that the keys all come during it.
    start({"--scale", "1", "--speed", "0.25"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    std::string all, expected;
    // The keys go to xdotool as one list, separated by spaces, and the expected bytes are joined
    // in the same order, so a key lost or swapped shifts all that follows.
    for (const auto& row : rows) {
        all += std::string(all.empty() ? "" : " ") + row.key;
        expected += row.bytes;
    }
    ASSERT_EQ(x->type(window, all), 0);
    // The typing may be over before the program has read it, so the log is watched until it holds
    // as many bytes as expected. If some never come, the rows below still tell which ones.
    EXPECT_TRUE(eventually([&] { return log().keys.size() >= expected.size(); }, 10s)) << log().keys.size();
    std::string got = log().keys;
    // Row by row, to name the key that came out wrong.
    size_t at = 0;
    for (const auto& row : rows) {
        // Shown in hex because many of these bytes cannot be printed. The place moves on by the
        // bytes of each row, one or two.
        EXPECT_EQ(live::hex(got.substr(at, row.bytes.size())), live::hex(row.bytes)) << row.key;
        at += row.bytes.size();
    }
    // The rows stop at the last expected byte; this comparison also catches bytes too many at the
    // end.
    EXPECT_EQ(live::hex(got), live::hex(expected));
    // Alt+F12 and ctrl+Pause are in the table while F12, ctrl+F12 and Pause alone are host keys. A
    // chord taken for one of those could pause the show and add a state here.
    EXPECT_EQ(log().state_names(), std::vector<std::string>{"running"}) << "no key of the program is a host key";
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(5s), 0) << quarvel->err();
}

TEST_F(WindowTest, TheScreenshotKeyWritesTheNextFreeNumberAndNeverOverwrites) {
    std::vector<uint8_t> expected = screenshot_of_the_same_run();
    // Three bytes that are no picture stand in the way at number 001. The name being taken is what
    // counts, and the contents are checked again below.
    test::write_bytes(dir / "quarvel-001.png", {'o', 'l', 'd'});
    start({"--scale", "2", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_EQ(x->type(window, "ctrl+F12"), 0);
    EXPECT_TRUE(eventually([&] { return x->title(window).find("saved quarvel-002.png") != std::string::npos; }, 5s))
        << x->title(window);
    // Print does the same as ctrl+F12, and the number moves on from the file just written.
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
    // A name with .part in it would be a file still being written, so none may be left once the
    // program has ended.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(WindowTest, AScaleTooLargeForTheDesktopIsBroughtDownWithANote) {
    start({"--scale", "16", "--turbo"});
    unsigned long window = window_titled("press a key");
    ASSERT_NE(window, 0u) << quarvel->err();
    // The X server's screen is 1280 x 1024: scale 2 fits, title bar and all.
    EXPECT_EQ(x->size(window), std::make_pair(1280, 960));
    // The text is compared whole, without said, because the program is still running and the leak
    // checker reports at the end. 16 x 640 is 10240 and 16 x 480 is 7680.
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
    std::string title = x->title(window);
    // The first and the last place found are the same when the word is there once.
    EXPECT_EQ(title.find("F12"), title.rfind("F12")) << title << ": the way out said once";
    // The credits are printed when the round ends, while the window stays open for the next one.
    EXPECT_EQ(quarvel->out(), credits_text());
    // A key at the credits starts the next round at once; a fresh PC, the
    // same show to the same key wait.
    ASSERT_EQ(x->type(window, "space"), 0);
    // The new round has to be seen setting its graphics mode first. The key wait looked for next
    // is then the second round's.
    ASSERT_TRUE(eventually([&] { return x->title(window).find("mode 72h") != std::string::npos; }, 10s));
    ASSERT_TRUE(eventually([&] { return x->title(window).find("press a key") != std::string::npos; }, 30s));
    EXPECT_EQ(differences(x->grab(window, 640, 480), screenshot_of_the_same_run()), 0u);
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(10s), 0) << quarvel->err();
    // The output holds the credits of one round, the one that was ended with a key; F12 at the
    // second key wait adds none.
    EXPECT_EQ(quarvel->out(), credits_text()) << "the second round was left at its key wait";
}

TEST_F(WindowTest, TheTitleSaysWhenTheHostCannotKeepThePace) {
    start({"--scale", "1"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    {
        // The block keeps the throttle to this check. It is gone before F12 is typed, so the wait
        // for the end is not measured on a slowed program.
        Throttle slow_host(quarvel->pid());
        EXPECT_TRUE(eventually([&] { return x->title(window).find(" - running at 0.") != std::string::npos; }, 15s))
            << x->title(window);
        EXPECT_NE(x->title(window).find("x of 1x"), std::string::npos) << x->title(window);
    }
    ASSERT_EQ(x->type(window, "F12"), 0);
    EXPECT_EQ(quarvel->wait(10s), 0) << quarvel->err();
}

TEST_F(WindowTest, LosingTheXServerFinishesTheRecordingAndTheScreenshotAsASignalDoes) {
    start({"--scale", "1", "--record", "lost.gif", "--screenshot", "lost.png"});
    unsigned long window = window_titled("mode 72h");
    ASSERT_NE(window, 0u) << quarvel->err();
    ASSERT_TRUE(eventually([&] { return shows_something(x->grab(window, 640, 480)); }, 10s));
    ASSERT_EQ(x->find_window("press a key"), 0u) << "the show was over already";
    x->kill_server();
    // Losing the server is a failure and gives status 1, where closing the window gives 0, but the
    // files asked for must still be finished.
    EXPECT_EQ(quarvel->wait(20s), 1) << quarvel->err();
    // Other lines may come before it, so the message is looked for at the end, after the leak
    // checker's part has been cut off.
    EXPECT_TRUE(said(quarvel->err()).ends_with("quarvel: the connection to the X server " + x->name() +
                                         " was lost and the run was ended; the recording holds the run up to then\n"))
        << quarvel->err();
    // A whole GIF, shorter than the show, and the screen as it was.
    std::vector<uint8_t> gif = test::read_bytes(dir / "lost.gif");
    // The checks below read the first 6 bytes and the last one, so a shorter file must stop the
    // test here.
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // A recording that was cut off would have the right start too; the trailer at the end shows
    // that it was closed properly.
    EXPECT_EQ(gif.back(), 0x3B) << "the GIF's trailer";
    EXPECT_EQ(decode_png(dir / "lost.png").size(), 640u * 480u * 3u);
}

TEST(WindowWithoutDisplayTest, ADisplayThatDoesNotAnswerGivesOneLineOfOurOwn) {
    // No X server on this display, no Wayland, no runtime directory: SDL
    // and libwayland have things to say, and keep them to themselves
    // unless QUARVEL_DEBUG asks for them.
    std::vector<std::string> environment{"DISPLAY=:97", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=",
                                         "LSAN_OPTIONS=suppressions=" QUARVEL_LSAN_SUPPRESSIONS};
    auto quiet = run({QUARVEL, "--display", "window"}, environment, "/tmp", 20s);
    EXPECT_EQ(quiet.status, 1);
    std::string ours = said(quiet.err);
    // rfind from place 0 can match at the very start and nowhere else, so nothing may be printed
    // before the program's own words.
    EXPECT_EQ(ours.rfind("quarvel: cannot open a window: ", 0), 0u) << quiet.err;
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 1) << quiet.err;
    // The same run with one variable more. What was silent before must now be there, which shows
    // that the libraries did have something to say.
    environment.push_back("QUARVEL_DEBUG=1");
    auto told = run({QUARVEL, "--display", "window"}, environment, "/tmp", 20s);
    EXPECT_EQ(told.status, 1);
    EXPECT_NE(told.err.find("XDG_RUNTIME_DIR"), std::string::npos) << told.err;
}

TEST(WindowWithoutDisplayTest, AWindowAskedForWithoutADisplayIsAFailureNotAHang) {
    // Here no display is named at all, where the test above names one that does not answer. Status
    // 1 within the 20 seconds also shows that the program does not wait for a display to appear.
    auto result = run({QUARVEL, "--display", "window"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, "/tmp", 20s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot open a window"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
