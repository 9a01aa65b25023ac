// mkquarvel run as a user runs it: the layout of what it writes, a saved
// screen carried through unchanged, broken pictures refused with a message
// and no file, and bad command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pictures/pictures.h"
#include "platform/shared_numbers.h"
#include "tests/runner/process.h"
#include "tests/support/png_file.h"
#include "tests/tools/jpeg_files.h"
#include "tests/tools/picture_files.h"

namespace {

const std::string MKQUARVEL = MKQUARVEL_BINARY;
// The tests take this file to be exactly PICTURE_1_OFFSET bytes long, so that the first picture
// slot begins where it ends.
const std::string PROPER = QUARVEL_PROPER_PATH;
const std::string BUILT_EXE = QUARVEL_EXE_PATH;
constexpr size_t CONTAINER_SIZE = QUARVEL_EXE_SIZE;

// Low byte first, whatever the host's byte order: the bytes 0x80, 0x02 give 0x0280, or 640. The
// caller makes sure that offset + 1 lies inside the file.
uint16_t word_at(const std::vector<uint8_t>& file, size_t offset) {
    return uint16_t(file[offset] | file[offset + 1] << 8);
}

// Reads the words of one slot in the order they are stored, skipping the header without looking at
// it. That is 614,400 bytes after the header with no bounds check, so the tests look at the exit
// status or the file's size first.
std::vector<uint16_t> picture_words(const std::vector<uint8_t>& file, uint32_t slot) {
    std::vector<uint16_t> words(640 * 480);
    for (size_t i = 0; i < words.size(); ++i) words[i] = word_at(file, slot + TGA_HEADER_SIZE + 2 * i);
    return words;
}

// A picture of 640 x 480 distinct-looking words: every colour, shuffled.
std::vector<uint16_t> test_words(uint32_t multiplier) {
    std::vector<uint16_t> words(640 * 480);
    // An odd multiplier takes the low 15 bits through all 32,768 values before any repeats, and
    // 307,200 pixels are enough for several rounds. With 10007, i = 4 gives 40028, which the mask
    // turns into 7260. The mask also keeps bit 15 clear, as the words read back are expected to
    // have it.
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t((uint32_t(i) * multiplier) & 0x7FFF);
    return words;
}

// Each test gets a fresh fixture and so a directory of its own. The tool runs with that directory
// as its working directory, which is why a test can pass a bare name such as OUT.EXE and then look
// for it under dir.
class Mkquarvel : public ::testing::Test {
protected:
    test::ProcessResult mkquarvel(const std::vector<std::string>& arguments) {
        return test::run_process(MKQUARVEL, arguments, dir.path().string());
    }
    // Returns the full path, and the tool's messages repeat a name as it was given, so tests that
    // compare messages build them from this string.
    std::string write_png(const std::string& name, const std::vector<uint16_t>& words) {
        test::write_bytes(dir / name, test::png_bytes(640, 480, 3, test::widened_rgb(words)));
        return (dir / name).string();
    }
    test::TempDir dir{"quarvel-tools"};
};

TEST_F(Mkquarvel, TwoPngsOfSavedScreensComeBackWordForWordInTheLayoutTheLoaderReads) {
    const auto first = test_words(10007), second = test_words(3001);
    const std::string a = write_png("first.png", first), b = write_png("second.png", second);
    // The pictures already have the slot's size and only colours that 15 bits can hold, so without
    // dithering neither scaling nor rounding has anything to change. That is what lets the test
    // ask for equal words below.
    auto run = mkquarvel({"-o", "OUT.EXE", a, b, "--exe", PROPER, "--dither", "none", "--fit", "stretch"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<uint8_t> file = test::read_bytes(dir / "OUT.EXE");
    // Fatal on a mismatch, because the comparisons below index into the file at fixed offsets.
    ASSERT_EQ(file.size(), CONTAINER_SIZE);
    const std::vector<uint8_t> proper = test::read_bytes(PROPER);
    ASSERT_EQ(proper.size(), PICTURE_1_OFFSET);
    EXPECT_TRUE(std::equal(proper.begin(), proper.end(), file.begin()));
    // An uncompressed true-colour TGA header: 0x80, 2 is the width 640, 0xE0, 1 the height 480,
    // then 16 bits a pixel. The descriptor 0x21 means one attribute bit and rows stored from the
    // top.
    const uint8_t first_header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 16, 0x21};
    EXPECT_TRUE(std::equal(first_header, first_header + 18, file.begin() + PICTURE_1_OFFSET));
    // The second slot keeps the room for a header but leaves it all zero; its pixels still begin
    // 18 bytes in, so picture_words reads both slots alike.
    EXPECT_TRUE(std::all_of(file.begin() + PICTURE_2_OFFSET, file.begin() + PICTURE_2_OFFSET + 18,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(picture_words(file, PICTURE_1_OFFSET) == first);
    EXPECT_TRUE(picture_words(file, PICTURE_2_OFFSET) == second);
    // Nothing but the inputs and the output in the directory: no
    // temporary file left over.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.EXE", "first.png", "second.png"}));
}

TEST_F(Mkquarvel, WithoutPicturesItWritesTheBuildsOwnQuarvelExeAndSaysSo) {
    auto run = mkquarvel({"-o", "OUT.EXE", "--exe", PROPER});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the whole file, headers and pictures included, so the tool's default pictures have
    // to match those in the built executable byte for byte.
    EXPECT_TRUE(test::read_bytes(dir / "OUT.EXE") == test::read_bytes(BUILT_EXE));
    EXPECT_EQ(run.out, "mkquarvel: wrote OUT.EXE (1,258,140 bytes) with the build's own two pictures\n");
}

TEST_F(Mkquarvel, ThePreviewShowsBothPicturesAsTheyAreWritten) {
    const std::string a = write_png("a.png", test_words(7)), b = write_png("b.png", test_words(77));
    auto run = mkquarvel({"-o", "OUT.EXE", "--exe", PROPER, "--preview", "both.png", a, b, "--dither", "ordered"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("mkquarvel: wrote OUT.EXE (1,258,140 bytes) with " + a + " and " + b + "\n"),
              std::string::npos) << run.out;
    // The text looked for stops after the dimensions, which leaves the file size that follows free
    // to vary with the PNG compression.
    EXPECT_NE(run.out.find("mkquarvel: wrote the preview both.png (1280 x 480, "), std::string::npos) << run.out;
    const std::vector<uint8_t> file = test::read_bytes(dir / "OUT.EXE");
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> preview = test::decode_png(dir / "both.png", width, height);
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 480u);
    // The expected halves come from the words in OUT.EXE and not from the input pictures, so the
    // preview has to show the result after dithering.
    const std::vector<uint8_t> left = test::widened_rgb(picture_words(file, PICTURE_1_OFFSET));
    const std::vector<uint8_t> right = test::widened_rgb(picture_words(file, PICTURE_2_OFFSET));
    for (size_t y = 0; y < 480; ++y) {
        // A preview row is 1280 * 3 = 3840 bytes and each picture fills 1920 of them. Row 1 of the
        // left picture is therefore at bytes 3840 to 5759 of the preview, and row 1 of the right
        // one at 5760 to 7679.
        ASSERT_TRUE(std::equal(left.begin() + long(y * 1920), left.begin() + long(y * 1920 + 1920),
                               preview.begin() + long(y * 3840))) << "row " << y;
        ASSERT_TRUE(std::equal(right.begin() + long(y * 1920), right.begin() + long(y * 1920 + 1920),
                               preview.begin() + long(y * 3840 + 1920))) << "row " << y;
    }
    // With no -o, only the preview is written.
    auto alone = mkquarvel({"--preview", "only.png", a, b});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // OUT.EXE and both.png are still there from the first run; only.png is the one name the second
    // run may add.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.EXE", "a.png", "b.png", "both.png", "only.png"}));
}

TEST_F(Mkquarvel, AFailureToWriteNamesTheFileAskedForAndLeavesNothing) {
    std::filesystem::create_directory(dir / "taken");
    // Small pictures of their own, so that no run draws the default ones.
    const std::string tiny = (dir / "taken" / "tiny.png").string();
    test::write_bytes(tiny, test::png_bytes(4, 3, 3, std::vector<uint8_t>(4 * 3 * 3, 0x80)));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"-o", "no/such/OUT.EXE"}, "mkquarvel: cannot write no/such/OUT.EXE: No such file or directory\n"},
        {{"-o", "taken"}, "mkquarvel: cannot write taken: Is a directory\n"},
        {{"--preview", "no/such/view.png"}, "mkquarvel: cannot write no/such/view.png: No such file or directory\n"},
    };
    for (Case& c : cases) {
        // The cases list only what differs; the executable and the two pictures are added here,
        // which is why the loop takes each case by non-const reference.
        c.arguments.insert(c.arguments.end(), {"--exe", PROPER, tiny, tiny});
        auto run = mkquarvel(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
        EXPECT_EQ(std::filesystem::directory_iterator(dir / "taken")->path().filename(), "tiny.png");
    }
}

TEST_F(Mkquarvel, AWholeQuarvelExeServesAsTheExecutableAndAnOldOutputIsReplaced) {
    const std::string a = write_png("a.png", test_words(7)), b = write_png("b.png", test_words(77));
    // Three bytes of old output, so the size check below can pass only if the file was really
    // replaced.
    test::write_bytes(dir / "OUT.EXE", {'o', 'l', 'd'});
    // Passes the value joined by an equals sign, where the other tests give --exe and its value as
    // two arguments.
    auto run = mkquarvel({"-o", "OUT.EXE", "--exe=" + BUILT_EXE, a, b});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> file = test::read_bytes(dir / "OUT.EXE");
    ASSERT_EQ(file.size(), CONTAINER_SIZE);
    const std::vector<uint8_t> proper = test::read_bytes(PROPER);
    // Only the part before the first picture is compared with PROPER: it shows that the executable
    // was taken out of the whole file that --exe named.
    EXPECT_TRUE(std::equal(proper.begin(), proper.end(), file.begin()));
}

TEST_F(Mkquarvel, DitheredPicturesHaveBitFifteenClear) {
    // A smooth 8-bit ramp that no 5-bit level matches: every method has
    // work to do.
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int ch = 0; ch < 3; ++ch) rgb[(y * 640 + x) * 3 + ch] = uint8_t((x * (ch + 1) + y) % 256);
    test::write_bytes(dir / "ramp.png", test::png_bytes(640, 480, 3, rgb));
    for (const char* how : {"fs", "ordered", "none"}) {
        auto run = mkquarvel({"-o", "OUT.EXE", "ramp.png", "ramp.png", "--exe", PROPER, "--dither", how});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> file = test::read_bytes(dir / "OUT.EXE");
        // Bit 15 lies above the three 5-bit channels, so a carry or an attribute bit let into a
        // word would show here, in either slot.
        for (uint32_t slot : {PICTURE_1_OFFSET, PICTURE_2_OFFSET})
            for (uint16_t w : picture_words(file, slot)) ASSERT_EQ(w & 0x8000, 0) << how;
    }
}

// One unusable input: how to make it, and the text that must directly follow its path in the
// tool's error output. The text may be just the start of the message, where the rest is a detail
// the test leaves open.
struct BadInput {
    const char* name;
    // Makes the file (or directory) at path; nothing for a missing file.
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
};

std::vector<uint8_t> sample_png() {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    // 131 has no factor in common with 251, so the bytes run through all of 0 to 250 before they
    // repeat.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 131 % 251);
    return test::png_bytes(640, 480, 3, rgb);
}

std::vector<uint8_t> sample_rgb(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 % 253);
    return rgb;
}

// Keeps the first share of the bytes, rounded down; 0.6 of 1,001 bytes leaves 600. The vector
// comes by value, so the caller's own copy stays whole.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, double share) {
    bytes.resize(size_t(double(bytes.size()) * share));
    return bytes;
}

const std::vector<BadInput>& bad_inputs() {
    using Path = const std::filesystem::path&;
    // Built once, at the first call. The entries hold functions and not bytes, so a sample is
    // encoded only when its case is run.
    static const std::vector<BadInput> cases = {
        {"truncated PNG", [](Path p) { test::write_bytes(p, cut(sample_png(), 0.6)); }, "damaged PNG"},
        {"PNG with a bad CRC",
         [](Path p) {
             auto png = sample_png();
             // Changes one byte of the stored checksum and leaves the compressed data intact, so
             // the CRC is the only thing wrong.
             png[test::png_idat_crc(png) + 3] ^= 0x55;
             test::write_bytes(p, png);
         },
         "damaged PNG: IDAT: CRC error"},
        {"PNG with corrupt compressed data",
         [](Path p) {
             auto png = sample_png();
             // XOR with a nonzero value changes every byte it touches, whatever was there before,
             // so the damage is certain.
             for (int i = 0; i < 16; ++i) png[test::png_idat_data(png) + 100 + i] ^= 0x55;
             test::write_bytes(p, png);
         },
         "damaged PNG: IDAT:"},
        {"JPEG with a cut stream",
         [](Path p) { test::write_bytes(p, cut(test::jpeg_bytes(640, 480, sample_rgb(640, 480), 90), 0.5)); },
         "damaged JPEG: Premature end of JPEG file"},
        {"raw TGA cut short",
         [](Path p) { test::write_bytes(p, cut(test::tga_bytes(320, 240, sample_rgb(320, 240), false), 0.7)); },
         "the file ends before the picture does"},
        {"RLE TGA cut short",
         [](Path p) { test::write_bytes(p, cut(test::tga_bytes(320, 240, sample_rgb(320, 240), true), 0.7)); },
         "the file ends before the picture does"},
        {"zero-byte file", [](Path p) { test::write_bytes(p, {}); }, "the file is empty"},
        {"FIFO, which no one writes to", [](Path p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "it is a FIFO (named pipe), not a picture file"},
        {"PNM whose comment runs to the end of the file",
         [](Path p) {
             // The header gives 64 and 255 as width and height, and the comment then begins where
             // the maximum value is still due. No newline ends it, so a reader has to stop at the
             // end of the file. The - 1 below leaves out the string's closing zero byte.
             const char pnm[] = "P6\n64\n255#.\x0f\x10\x11";
             test::write_bytes(p, std::vector<uint8_t>(pnm, pnm + sizeof pnm - 1));
         },
         "the file ends before the picture does"},
        {"PNG whose compressed data go on past its one pixel",
         [](Path p) { test::write_bytes(p, test::png_with_raw_data(1, 1, std::vector<uint8_t>(1 << 20, 0))); },
         "damaged PNG: its compressed data go on past the end of the picture"},
        {"progressive JPEG of 101 scans",
         [](Path p) {
             test::JpegOptions options;
             // One more than the limit in the message. The scans are one for DC and a hundred for
             // AC, the last of them coefficient 34 of component 0, well within what libjpeg_bytes
             // can make.
             options.scans = 101;
             test::write_bytes(p, test::libjpeg_bytes(64, 48, sample_rgb(64, 48), options));
         },
         "the progressive JPEG has more than 100 scans"},
        {"WebP cut short",
         [](Path p) {
             std::vector<uint8_t> rgba(200 * 100 * 4);
             for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 % 251);
             test::write_bytes(p, cut(test::webp_bytes(200, 100, rgba), 0.6));
         },
         "damaged WebP"},
        {"TIFF cut short",
         [](Path p) {
             // The helper is given a second path beside p. The test removes only p and then
             // expects good.png alone, so nothing may remain at that other path.
             auto tiff = test::tiff_bytes(p.string() + ".tif", 300, 200, sample_rgb(300, 200), 16);
             test::write_bytes(p, cut(tiff, 0.5));
         },
         "damaged TIFF"},
        {"directory", [](Path p) { std::filesystem::create_directory(p); }, "it is a directory"},
        {"missing file", [](Path) {}, "cannot open it: No such file or directory"},
        {"text file",
         [](Path p) {
             const std::string text = "just some words, not a picture\n";
             test::write_bytes(p, std::vector<uint8_t>(text.begin(), text.end()));
         },
         "not a picture in a format that can be read"},
        {"PNG declaring 100,000 x 100,000",
         [](Path p) { test::write_bytes(p, test::png_declaring(100000, 100000)); },
         "the picture is 100000 x 100000 pixels, more than the 268,435,456 pixels (16384 x 16384) that can be read of "
         "a PNG"},
        {"JPEG declaring 65,000 x 65,000",
         [](Path p) { test::write_bytes(p, test::jpeg_declaring(65000, 65000)); },
         "the picture is 65000 x 65000 pixels"},
        {"TGA declaring 65,535 x 65,535",
         [](Path p) {
             // Type 2, 24 bits a pixel, with 0xFFFF for both width and height. The file holds only
             // 4,096 bytes, so the dimensions have to be refused before the missing pixels are
             // noticed, or the message would be a different one.
             std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0};
             tga.resize(4096, 0x40);
             test::write_bytes(p, tga);
         },
         "the picture is 65535 x 65535 pixels"},
    };
    return cases;
}

TEST_F(Mkquarvel, EachBrokenPictureIsNamedWithWhatIsWrongAndNoFileIsWritten) {
    const std::string good = write_png("good.png", test_words(5));
    for (const BadInput& bad : bad_inputs()) {
        SCOPED_TRACE(bad.name);
        const auto path = dir / "bad";
        // An ASSERT inside one of these functions returns from that function only; the loop below
        // would still run.
        bad.make(path);
        // As the first picture and as the second.
        for (bool bad_first : {true, false}) {
            // The other picture is always a good one, so the error can be about the bad path
            // alone, and an output begun after reading the first picture would be found when the
            // second is the bad one.
            auto run = mkquarvel({"-o", "OUT.EXE", bad_first ? path.string() : good,
                                  bad_first ? good : path.string(), "--exe", PROPER});
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("mkquarvel: " + path.string() + ": " + bad.message), std::string::npos)
                << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "OUT.EXE"));
        }
        // remove_all copes with all the kinds made above: a file, a FIFO, a directory, or nothing
        // there at all.
        std::filesystem::remove_all(path);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"good.png"});
    }
}

TEST_F(Mkquarvel, ABadExecutableIsRefusedAndNoFileIsWritten) {
    const std::string a = write_png("a.png", test_words(5));
    // The right length with the wrong first bytes, while short.exe has the right first bytes and
    // the wrong length, so each file fails on one count only.
    std::vector<uint8_t> not_mz(PICTURE_1_OFFSET, 0);
    test::write_bytes(dir / "zeros.exe", not_mz);
    test::write_bytes(dir / "short.exe", {'M', 'Z', 0, 0});
    struct Case {
        std::string exe, message;
    } cases[] = {
        {"zeros.exe", "it does not begin with MZ"},
        {"short.exe", "short.exe is 4 bytes; an executable proper is " + std::to_string(EXECUTABLE_PROPER_SIZE) + " bytes"},
        {"none.exe", "cannot open the executable none.exe: No such file or directory"},
        {"fifo.exe", "fifo.exe: it is a FIFO (named pipe), not an executable"},
    };
    // Made before the loop, as the last case needs it. No one writes to it, so a tool that simply
    // opened it for reading would wait without end.
    ASSERT_EQ(mkfifo((dir / "fifo.exe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        auto run = mkquarvel({"-o", "OUT.EXE", a, a, "--exe", c.exe});
        EXPECT_EQ(run.status, 1) << c.exe;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "OUT.EXE"));
    }
}

TEST_F(Mkquarvel, UsageErrorsExitWithTwo) {
    // None of the pictures named here exist. Status 2 and these messages therefore also show that
    // the command line is checked before any file is opened; a picture that cannot be read gives
    // status 1.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"a.png", "b.png"}, "no output file"},
        {{"-o", "OUT.EXE", "a.png"}, "give two pictures"},
        {{"-o", "OUT.EXE", "a.png", "b.png", "c.png"}, "give two pictures"},
        {{"-o", "OUT.EXE", "--fit", "zoom"}, "--fit must be cover, contain or stretch, not 'zoom'"},
        {{"-o", "OUT.EXE", "--dither=random"}, "--dither must be fs, ordered or none, not 'random'"},
        {{"-o", "OUT.EXE", "--sharpen"}, "unknown option '--sharpen'"},
        {{"-o"}, "option -o needs a value"},
        {{"--preview", "view.bmp"}, "--preview needs a name ending in .png, not 'view.bmp'"},
        {{"--preview", ".png"}, "--preview needs a name ending in .png, not '.png'"},
        {{"-o", "OUT.EXE", "--help=yes"}, "unknown option '--help=yes'"},
        {{"-o", "OUT.EXE", "--exe"}, "option --exe needs a value"},
    };
    for (const auto& c : cases) {
        auto run = mkquarvel(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    auto help = mkquarvel({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--dither fs|ordered|none"), std::string::npos);
    auto short_help = mkquarvel({"-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.out, help.out);
    auto version = mkquarvel({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the version itself open.
    EXPECT_EQ(version.out.rfind("mkquarvel ", 0), 0u) << version.out;
}

}  // namespace
