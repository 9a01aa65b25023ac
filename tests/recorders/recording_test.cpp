// Recordings: one frame per 1/60 s of the bus clock up to the key wait, the
// last frame the screenshot, the same file at any --speed; every format
// decodable with its frames; APNG exact in every frame; and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "demo/credits.h"
#include "frames/frame.h"
#include "recorders/recorder.h"
#include "pc/video_rom.h"
#include "tests/recorders/decode_video.h"
#include "tests/support/frame_rgb.h"
#include "tests/support/live_tools.h"
#include "tests/support/png_file.h"
#include "tests/support/scratch_dir_test.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

namespace fs = std::filesystem;
using namespace live;
using test::decode_png;
using test::read_bytes;
using test::rgb_of;

// The animation chunks of an APNG, read straight from the file: the frame
// count acTL declares, and each frame's delay (fcTL) as a fraction.
struct ApngChunks {
    uint32_t frames_declared = 0;
    uint32_t plays = 1;  // 0: again and again
    std::vector<std::pair<uint16_t, uint16_t>> delays;
};

ApngChunks read_apng_chunks(const fs::path& path) {
    std::vector<uint8_t> png = read_bytes(path);
    auto be32 = [&](size_t at) { return uint32_t(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]); };
    auto be16 = [&](size_t at) { return uint16_t(png[at] << 8 | png[at + 1]); };
    ApngChunks chunks;
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = be32(at);
        std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        if (type == "acTL") {
            chunks.frames_declared = be32(at + 8);
            chunks.plays = be32(at + 12);
        }
        // fcTL: sequence, width, height, x, y (4 bytes each), then the delay.
        if (type == "fcTL") chunks.delays.emplace_back(be16(at + 8 + 20), be16(at + 8 + 22));
        at += 12 + length;
    }
    return chunks;
}

// The bus clock when the show reaches its key wait, from a run of the
// system in this process.
uint64_t emulated_ns_at_key_wait() {
    test::TestPc machine;
    fs::copy_file(BUILD_DIR + "/QUARVEL.EXE", machine.drive() / "QUARVEL.EXE");
    uint64_t at = 0;
    test::ObserverHooks hooks;
    hooks.on_first_key_wait = [&] { at = machine.pc().clock.now_ns(); };
    machine.pc().observe(&hooks);
    machine.pc().dos.queue_keys(" ");
    host::run_program(machine.pc());
    return at;
}

class RecordingTest : public test::ScratchDirTest {
protected:
    RecordingTest() : ScratchDirTest("quarvel-record") {}
    Finished quarvel(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUARVEL);
        return run(arguments, {}, dir.string(), 120s);
    }
};

TEST_F(RecordingTest, OneFramePerTickOfTheBusClockEndingOnTheScreenshot) {
    auto result = quarvel({"--display", "none", "--record", "show.apng", "--screenshot", "shot.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    test::DecodedVideo video = test::decode_video((dir / "show.apng").string());
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 480);
    // The file itself says so: acTL's frame count, and every fcTL's delay;
    // the last screen is held 3 s more before the loop starts again.
    ApngChunks chunks = read_apng_chunks(dir / "show.apng");
    EXPECT_EQ(chunks.frames_declared, video.frame_hashes.size());
    ASSERT_EQ(chunks.delays.size(), video.frame_hashes.size());
    for (size_t i = 0; i + 1 < chunks.delays.size(); ++i)
        ASSERT_EQ(chunks.delays[i].first * 60, chunks.delays[i].second) << i << ": " << chunks.delays[i].first << "/" << chunks.delays[i].second;
    auto [num, den] = chunks.delays.back();
    EXPECT_EQ(num * 60, (3 * 60 + 1) * den) << "the last frame: " << num << "/" << den;
    // Every tick passed gives a frame, and the part of a tick before the
    // key wait one more.
    uint64_t ns = emulated_ns_at_key_wait();
    uint64_t expected_frames = (ns * 60 + 999'999'999) / 1'000'000'000;
    EXPECT_EQ(video.frame_hashes.size(), expected_frames) << ns << " ns of show";
    EXPECT_NE(result.err.find("recorded " + std::to_string(expected_frames) + " frames"), std::string::npos)
        << result.err;
    EXPECT_EQ(video.last_frame, decode_png(dir / "shot.png"));
    // The show moves: the first picture building up differs frame by frame.
    EXPECT_NE(video.frame_hashes[10], video.frame_hashes[20]);
    EXPECT_NE(result.out.find("by the quarvel developers"), std::string::npos) << "the run goes on after the recording";
}

TEST_F(RecordingTest, TheSameRunGivesTheSameFileAtAnySpeed) {
    auto slow = quarvel({"--display", "none", "--speed", "4", "--record", "slow.apng"});
    auto fast = quarvel({"--display", "none", "--speed", "16", "--record", "fast.apng"});
    ASSERT_EQ(slow.status, 0) << slow.err;
    ASSERT_EQ(fast.status, 0) << fast.err;
    std::vector<uint8_t> a = read_bytes(dir / "slow.apng"), b = read_bytes(dir / "fast.apng");
    EXPECT_GT(a.size(), 100'000u);
    EXPECT_TRUE(a == b) << "the recordings differ";
}

TEST_F(RecordingTest, TheFailurePathRecordsItsTextScreen) {
    auto result = quarvel({"--display", "none", "--adapter", "vga", "--keys", "", "--record", "vga.apng"});
    ASSERT_EQ(result.status, 0) << result.err;
    test::DecodedVideo video = test::decode_video((dir / "vga.apng").string());
    ASSERT_EQ(video.frame_hashes.size(), 1u) << "the message and credits take no whole tick";
    // The text screen the message and the credits leave, drawn here.
    test::TestPc machine(pc::AdapterKind::vga);
    std::string error;
    auto rom = pc::VideoRom::load("/usr/share/seabios/vgabios-stdvga.bin", error);
    machine.pc().bios.install_font(rom->font_8x16());
    machine.pc().dos.console_line("ATI video Mode 72h not supported by this Adapter");
    for (const char* line : CREDIT_LINES) machine.pc().dos.console_line(line);
    EXPECT_EQ(video.last_frame, rgb_of(host::compose_frame(machine.pc().adapter.view())));
}

// Thirty frames of a moving pattern, through the recorder in this process.
struct MovingPattern {
    MovingPattern() { machine.enter_hicolor(); }
    pc::ScreenView frame(int k) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                machine.set_pixel(x, y, uint16_t(((x + 8 * k) / 20 % 32) << 10 | (y / 15 % 32) << 5 | (k % 32)));
        return machine.pc().adapter.view();
    }
    test::TestPc machine;
};

TEST_F(RecordingTest, EveryFormatKeepsItsFramesAndApngKeepsEveryPixel) {
    struct Case {
        const char* name;
        double mean_error;  // the most a channel may be off on average
    };
    // The GIF's frames each bring 1,024 colours, more than its palette
    // holds, and the next frame replaces them before they are mended.
    const Case cases[] = {{"all.apng", 0.0}, {"all.mp4", 4.0}, {"all.webm", 6.0}, {"all.gif", 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovingPattern pattern;
        std::string error;
        auto recorder = host::Recorder::open((dir / c.name).string(), {}, error);
        ASSERT_TRUE(recorder) << error;
        std::vector<uint64_t> expected_hashes;
        std::vector<uint8_t> expected_last;
        for (int k = 0; k < 30; ++k) {
            pc::ScreenView view = pattern.frame(k);
            recorder->capture(view);
            expected_last = rgb_of(host::compose_frame(view));
            expected_hashes.push_back(test::fnv1a(expected_last));
        }
        EXPECT_EQ(recorder->frames(), 30u);
        ASSERT_EQ(recorder->finish(), "");
        EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".part")));
        test::DecodedVideo video = test::decode_video((dir / c.name).string());
        ASSERT_EQ(video.error, "");
        // A GIF gathers every three frames into two of 2 and 3 hundredths.
        EXPECT_EQ(video.frame_hashes.size(), std::string(c.name) == "all.gif" ? 20u : 30u);
        if (std::string(c.name) != "all.apng") {  // APNG's demuxer does not say
            // The GIF loops, and holds its last screen 3 s first.
            EXPECT_NEAR(video.seconds, std::string(c.name) == "all.gif" ? 3.5 : 0.5, 0.001);
        }
        EXPECT_EQ(video.width, 640);
        ASSERT_EQ(video.last_frame.size(), expected_last.size());
        double error_sum = 0;
        for (size_t i = 0; i < expected_last.size(); ++i) error_sum += std::abs(int(video.last_frame[i]) - expected_last[i]);
        EXPECT_LE(error_sum / double(expected_last.size()), c.mean_error);
        if (c.mean_error == 0.0) {
            EXPECT_EQ(video.frame_hashes, expected_hashes);
        }
    }
}

// The delays of a GIF's frames in hundredths, read from its graphic
// control blocks, walking the file's blocks as a player does.
std::vector<int> gif_delays(const std::vector<uint8_t>& gif) {
    std::vector<int> delays;
    size_t at = 13;  // header and screen descriptor, no global table
    auto skip_sub_blocks = [&] {
        while (at < gif.size() && gif[at] != 0) at += 1 + gif[at];
        ++at;
    };
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21) {
            if (gif[at + 1] == 0xF9) delays.push_back(gif[at + 4] | gif[at + 5] << 8);
            at += 2;
            skip_sub_blocks();
        } else if (gif[at] == 0x2C) {
            uint8_t packed = gif[at + 9];
            at += 10;
            if (packed & 0x80) at += 3u << ((packed & 7) + 1);
            ++at;  // the LZW code size
            skip_sub_blocks();
        } else {
            ADD_FAILURE() << "not a GIF block at " << at;
            break;
        }
    }
    return delays;
}

TEST_F(RecordingTest, TheGifPlaysInTheShowsOwnTimeIsSmallAndEndsOnTheScreenshot) {
    auto result = quarvel({"--display", "none", "--record", "show.gif", "--screenshot", "shot.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto unheld = quarvel({"--display", "none", "--record", "unheld.gif", "--record-hold", "0"});
    ASSERT_EQ(unheld.status, 0) << unheld.err;
    auto longer = quarvel({"--display", "none", "--record", "longer.gif", "--record-hold", "12.5"});
    ASSERT_EQ(longer.status, 0) << longer.err;
    // Players raise delays under 2 hundredths to 10: none may be shorter,
    // and together they last the recording's 1/60 s frames, to the
    // hundredth, and the hold of the last screen.
    uint64_t ns = emulated_ns_at_key_wait();
    uint64_t ticks = (ns * 60 + 999'999'999) / 1'000'000'000;
    const int own_time = int((10 * ticks + 3) / 6);
    std::vector<uint8_t> gif = read_bytes(dir / "show.gif");
    std::vector<int> delays = gif_delays(gif);
    ASSERT_FALSE(delays.empty());
    int total = 0;
    for (int delay : delays) {
        EXPECT_GE(delay, 2);
        total += delay;
    }
    EXPECT_EQ(total, own_time + 300) << ticks << " frames of 1/60 s and 3 s held";
    EXPECT_GE(delays.back(), 302) << "the hold is the last screen's";
    test::DecodedVideo video = test::decode_video((dir / "show.gif").string());
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.frame_hashes.size(), delays.size());
    EXPECT_NEAR(video.seconds, total / 100.0, 1e-6) << "as FFmpeg reckons it";
    EXPECT_LE(gif.size(), 5'000'000u);
    EXPECT_EQ(video.last_frame, decode_png(dir / "shot.png")) << "the colours the frames had to approximate are mended";
    // Another hold changes the last delay and nothing else.
    for (auto [name, hold] : {std::pair{"unheld.gif", 0}, std::pair{"longer.gif", 1250}}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> other = read_bytes(dir / name);
        std::vector<int> other_delays = gif_delays(other);
        ASSERT_EQ(other_delays.size(), delays.size());
        EXPECT_EQ(other_delays.back(), delays.back() - 300 + hold);
        EXPECT_TRUE(std::equal(delays.begin(), delays.end() - 1, other_delays.begin()));
        ASSERT_EQ(other.size(), gif.size());
        size_t differing = 0;
        for (size_t i = 0; i < gif.size(); ++i) differing += gif[i] != other[i];
        EXPECT_LE(differing, 2u) << "only the last delay's two bytes";
    }
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::vector<uint8_t>& file) {
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= file.size();) {
        uint64_t size = uint64_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        boxes.emplace_back(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// The loop count of a GIF's NETSCAPE2.0 block (0: again and again), or
// nothing when the file has none and plays once.
std::optional<int> gif_loop_count(const std::vector<uint8_t>& file) {
    const std::string mark = "NETSCAPE2.0";
    auto at = std::search(file.begin(), file.end(), mark.begin(), mark.end());
    if (at == file.end() || file.end() - at < 15) return std::nullopt;
    return at[13] | at[14] << 8;
}

TEST_F(RecordingTest, AnimationsLoopUnlessToldNotToAndTheMp4HasItsIndexInFront) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        for (const char* name : {"show.apng", "show.gif", "show.mp4"}) {
            MovingPattern pattern;
            std::string error;
            auto recorder = host::Recorder::open((dir / name).string(), {false, loop, 150}, error);
            ASSERT_TRUE(recorder) << error;
            for (int k = 0; k < 12; ++k) recorder->capture(pattern.frame(k));
            ASSERT_EQ(recorder->finish(), "");
        }
        ApngChunks apng = read_apng_chunks(dir / "show.apng");
        EXPECT_EQ(apng.plays, loop ? 0u : 1u);
        EXPECT_EQ(gif_loop_count(read_bytes(dir / "show.gif")), loop ? std::optional<int>(0) : std::nullopt);
        // A looping one holds its last screen 1.5 s; one that plays once
        // keeps it anyway.
        ASSERT_EQ(apng.delays.size(), 12u);
        EXPECT_EQ(apng.delays.back().first * 60, (loop ? 91 : 1) * apng.delays.back().second);
        // 12 ticks are 20 hundredths, the last frame (tick 11) from 17 on.
        std::vector<int> delays = gif_delays(read_bytes(dir / "show.gif"));
        ASSERT_FALSE(delays.empty());
        EXPECT_EQ(delays.back(), loop ? 153 : 3);
        std::vector<std::string> boxes = mp4_boxes(read_bytes(dir / "show.mp4"));
        auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov, mdat) << "the index comes before the frames";
    }
    // From the command line (the short run of the failure path).
    for (const char* loop : {"yes", "no"}) {
        auto run = quarvel({"--display", "none", "--adapter", "vga", "--keys", "", "--record", "run.gif", "--record-loop", loop});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(gif_loop_count(read_bytes(dir / "run.gif")), loop == std::string("yes") ? std::optional<int>(0) : std::nullopt);
    }
    auto wrong = quarvel({"--display", "none", "--record", "run.apng", "--record-loop", "twice"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--record-loop must be yes or no, not 'twice'"), std::string::npos) << wrong.err;
}

TEST_F(RecordingTest, ARecordingThatCannotBeWrittenIsReported) {
    auto missing = quarvel({"--display", "none", "--record", "no/such/dir/show.apng"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot write no/such/dir/show.apng"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "") << "the run does not start";
    auto wrong = quarvel({"--display", "none", "--record", "show.avi"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find(".apng, .mp4, .webm or .gif"), std::string::npos) << wrong.err;
}

}  // namespace
