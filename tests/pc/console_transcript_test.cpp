// The console output a run keeps: all of it while it is small, else the
// last 64 KiB and the last 200 lines behind a note saying how much went.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/console_transcript.h"

namespace {

using pc::ConsoleTranscript;

TEST(ConsoleTranscriptTest, KeepsTheEndWithinItsLimits) {
    const std::string note = "bytes of the console output were dropped]\r\n";
    const struct {
        const char* name;
        std::string piece;
        size_t pieces;
        size_t lines_kept;  // line ends in what is kept, note aside
        bool dropped;
    } cases[] = {
        {"a few lines", "line\r\n", 3, 3, false},
        {"many short lines", "line\r\n", 1000, 200, true},
        {"one long line in pieces", std::string(4096, 'x'), 100, 0, true},
        {"long lines", std::string(1000, 'y') + "\r\n", 300, 66, true},
    };
    for (const auto& c : cases) {
        ConsoleTranscript transcript;
        for (size_t i = 0; i < c.pieces; ++i) transcript.append(c.piece);
        std::string text = transcript.text();
        size_t start = 0;
        if (c.dropped) {
            ASSERT_EQ(text.rfind("[the first ", 0), 0u) << c.name;
            start = text.find(note);
            ASSERT_NE(start, std::string::npos) << c.name;
            start += note.size();
        }
        std::string kept = text.substr(start);
        EXPECT_LE(kept.size(), ConsoleTranscript::MAX_BYTES) << c.name;
        EXPECT_EQ(size_t(std::count(kept.begin(), kept.end(), '\n')), c.lines_kept) << c.name;
        // What is kept is the end of what was written.
        std::string all;
        for (size_t i = 0; i < c.pieces; ++i) all += c.piece;
        EXPECT_TRUE(all.ends_with(kept)) << c.name;
        if (c.dropped) {
            EXPECT_NE(text.find("[the first " + std::to_string(all.size() - kept.size()) + " bytes"), std::string::npos)
                << c.name;
        }
    }
}

}  // namespace
