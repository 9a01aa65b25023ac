// The screenshot key's file, in a folder with things of the user's in it:
// the first free number is taken, a file or link at any other name is
// neither followed nor touched, and nothing else is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "frames/numbered_screenshot.h"
#include "tests/faults/drive_files.h"
#include "tests/support/png_file.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;

// Each test works from the subfolder "here" of its scratch folder, so relative names land there
// while a listing of the whole scratch folder also shows stray changes outside it.
class NumberedScreenshotTest : public test::ScratchDirTest {
protected:
    NumberedScreenshotTest() : ScratchDirTest("quarvel-numbered") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the steps below would run on regardless.
        if (HasFatalFailure()) return;
        fs::create_directory(dir / "here");
        was_ = fs::current_path();
        fs::current_path(dir / "here");
    }
    void TearDown() override {
        // The current folder belongs to the whole process; left unrestored, it would carry over
        // into later tests.
        fs::current_path(was_);
        ScratchDirTest::TearDown();
    }
    fs::path was_;
};

TEST_F(NumberedScreenshotTest, TakesTheFirstFreeNumberAndTouchesNothingElse) {
    std::vector<host::FramePixel> frame(size_t(host::FRAME_WIDTH) * host::FRAME_HEIGHT);
    // The multiplier is odd, so modulo 2^24 the frame's pixels all differ and a moved or swapped
    // one shows. The mask clears the top byte, which the RGB comparison below cannot see.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    test::write_text(dir / "victim", "the victim\n");
    test::write_text("quarvel-001.png", "old\n");
    // Where the window's screenshot once grew, a link planted by someone else.
    fs::create_symlink(dir / "victim", "quarvel-" + std::to_string(::getpid()) + ".png.part");
    // The listing reads through the link, so a write that followed it would change the bytes under
    // both names.
    faults::DriveFiles before = faults::drive_files(dir);

    std::string error;
    EXPECT_EQ(host::save_numbered_screenshot(frame.data(), "", error), "quarvel-002.png") << error;
    EXPECT_EQ(host::save_numbered_screenshot(frame.data(), "", error), "quarvel-003.png") << error;

    std::vector<uint8_t> rgb = test::decode_png("quarvel-003.png");
    ASSERT_EQ(rgb.size(), frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_EQ(uint32_t(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]), frame[i]) << "pixel " << i;
    faults::DriveFiles after = faults::drive_files(dir);
    // Names are relative to the scratch folder, hence the "here/" prefix.
    after.erase("here/quarvel-002.png");
    after.erase("here/quarvel-003.png");
    EXPECT_EQ(faults::drive_differences(before, after), "");
}

TEST_F(NumberedScreenshotTest, GoesToTheFolderNamedAndSaysWhereItWent) {
    std::vector<host::FramePixel> frame(size_t(host::FRAME_WIDTH) * host::FRAME_HEIGHT, 0x123456);
    fs::create_directory(dir / "shots");
    test::write_text(dir / "shots" / "quarvel-001.png", "old\n");
    std::string folder = (dir / "shots").string(), error;
    EXPECT_EQ(host::save_numbered_screenshot(frame.data(), folder, error), folder + "/quarvel-002.png") << error;
    EXPECT_EQ(test::decode_png(dir / "shots" / "quarvel-002.png").size(), frame.size() * 3);
    EXPECT_FALSE(fs::exists("quarvel-001.png")) << "nothing in the current folder";
    EXPECT_EQ(host::save_numbered_screenshot(frame.data(), (dir / "none").string(), error), "");
    // Searching backwards from position 0 makes this a prefix test; the reason after the colon is
    // left open.
    EXPECT_EQ(error.rfind("cannot write a screenshot in " + (dir / "none").string() + ": ", 0), 0u) << error;
}

}  // namespace
