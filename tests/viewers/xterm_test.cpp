// The terminal view in a real xterm on an X server of the test's own, seen
// as a person sees it, by grabbing the xterm's window: sixels in an xterm
// larger than its largest graphic, and the titles of xterm, GNU screen and
// tmux left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/live_tools.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;
using namespace live;

// The part of the window that the picture may take (the last row of cells
// is the status line): the columns and rows that hold anything lit.
struct Lit {
    int width = 0, height = 0;
};

Lit lit_area(const std::vector<uint8_t>& rgb, int width, int height) {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            if (p[0] < 24 && p[1] < 24 && p[2] < 24) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return {right - left + 1, bottom - top + 1};
}

class XtermTest : public test::ScratchDirTest {
protected:
    XtermTest() : ScratchDirTest("quarvel-xterm") {}
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xterm", "xdotool"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        ScratchDirTest::SetUp();
        if (HasFatalFailure()) return;
        x.emplace("1920x1080");
    }
    void TearDown() override {
        xterm.reset();
        x.reset();
        ScratchDirTest::TearDown();
    }
    // An xterm of geometry cells that draws sixels (as a VT340) and says
    // it takes 256 colours, with a font of points, running script in the scratch folder; its window.
    unsigned long start(const std::string& geometry, const std::string& script, int points = 10) {
        std::ofstream(dir / "run.sh") << script;
        xterm.emplace(std::vector<std::string>{"xterm", "-ti", "vt340", "-fa", "DejaVu Sans Mono", "-fs", std::to_string(points),
                                               "-geometry", geometry, "-bg", "black", "-fg", "white", "-tn", "xterm-256color", "-T",
                                               "xterm-under-test", "-e", "sh", "run.sh"},
                      std::vector<std::string>{"DISPLAY=" + x->name()}, dir.string());
        unsigned long window = 0;
        eventually([&] { return (window = x->find_window("xterm-under-test")) != 0; }, 20s);
        return window;
    }
    std::string quarvel_command(const std::string& arguments) {
        return "env LSAN_OPTIONS=suppressions='" QUARVEL_LSAN_SUPPRESSIONS "' '" + QUARVEL +
               "' --display terminal " + arguments;
    }

    std::optional<Xvfb> x;
    std::optional<Child> xterm;
};

TEST_F(XtermTest, SixelsShowInAnXtermLargerThanItsLargestGraphic) {
    // Both beyond the 1,000 pixels a side of xterm's largest graphic: 120
    // x 45 cells of a 12-point font, 200 x 60 of a 10-point one.
    struct Case {
        std::string geometry;
        int points;
    };
    for (const Case& c : {Case{"120x45", 12}, Case{"200x60", 10}}) {
        const std::string& geometry = c.geometry;
        SCOPED_TRACE(geometry);
        fs::remove(dir / "shot.png");
        fs::remove(dir / "status.txt");
        unsigned long window = start(geometry, quarvel_command("--turbo --screenshot shot.png") + "\necho $? > status.txt\n",
                                     c.points);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "shot.png"); }, 60s)) << "no key wait";
        auto [width, height] = x->size(window);
        // The picture at 4:3, as tall as the rows above the status line.
        int cell_height = height / std::stoi(geometry.substr(geometry.find('x') + 1));
        int picture_height = height - cell_height;
        Lit lit;
        bool shown = eventually(
            [&] {
                lit = lit_area(x->grab(window, width, picture_height), width, picture_height);
                return lit.width * 10 >= picture_height * 4 / 3 * 9 && lit.height * 10 >= picture_height * 9;
            },
            20s);
        EXPECT_TRUE(shown) << "lit " << lit.width << " x " << lit.height << " of a " << width << " x " << height
                           << " window";
        ASSERT_EQ(x->type(window, "space"), 0);
        EXPECT_TRUE(eventually([&] { return fs::exists(dir / "status.txt"); }, 30s));
        EXPECT_EQ(read_text(dir / "status.txt"), "0\n");
        xterm->wait(10s);
    }
}

TEST_F(XtermTest, UnderGnuScreenTheXtermsTitleStaysAsItWas) {
    if (!have("screen")) GTEST_SKIP() << "screen is not installed";
    // screen's sockets in the test's own folder; the session goes with the
    // test (a hangup only detaches it).
    fs::create_directory(dir / "screens");
    fs::permissions(dir / "screens", fs::perms::owner_all);
    std::string session = "quarvel-test-" + std::to_string(::getpid());
    ::mkfifo((dir / "go").c_str(), 0600);
    std::ofstream(dir / "inner.sh") << "echo > started.txt\nread go < go\n"
                                    << quarvel_command("--turbo --keys ' '") << "\necho $? > status.txt\nexec sleep 600\n";
    unsigned long window = start("100x40", "SCREENDIR=screens exec screen -S " + session + " sh inner.sh\n");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "started.txt"); }, 20s));
    std::string before = x->title(window);
    // The show starts once the title is read.
    int go = -1;
    ASSERT_TRUE(eventually([&] { return (go = ::open((dir / "go").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10s));
    ASSERT_EQ(::write(go, "\n", 1), 1);
    ::close(go);
    std::string during = before;
    ASSERT_TRUE(eventually(
        [&] {
            if (std::string now = x->title(window); now != before) during = now;
            return fs::exists(dir / "status.txt");
        },
        60s));
    EXPECT_EQ(read_text(dir / "status.txt"), "0\n");
    EXPECT_EQ(during, before) << "the title while it ran";
    EXPECT_EQ(x->title(window), before);
    run({"screen", "-S", session, "-X", "quit"}, {"SCREENDIR=" + (dir / "screens").string()}, dir.string(), 20s);
}

}  // namespace
