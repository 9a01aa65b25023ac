// The terminal's answers to its questions, sorted from the keys typed
// meanwhile: answers whole or in pieces, in any order, the device
// attributes ending the wait.
#include "viewers/terminal/terminal_query.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.h"

namespace {

using host::TerminalAnswerReader;

TEST(TerminalQueryTest, TheQuestionsEndWithTheDeviceAttributes) {
    std::string queries = host::terminal_queries(false);
    // The answers are read until the device attributes come, so their question has to be the last
    // one sent; one put after it would have its answer taken for keys.
    EXPECT_TRUE(queries.ends_with("\x1B[c"));
    EXPECT_NE(queries.find("\x1BP$qm\x1B\\"), std::string::npos);
    EXPECT_NE(queries.find("\x1B_Gi=31,"), std::string::npos);
    EXPECT_NE(queries.find("\x1B[?2;1;0S"), std::string::npos);
    // Behind a multiplexer no string it takes for a title or hands on.
    EXPECT_EQ(host::terminal_queries(true), "\x1B[c");
}

TEST(TerminalQueryTest, AMultiplexerIsToldByTheEnvironment) {
    struct Case {
        const char *term, *tmux, *sty;
        bool multiplexed;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, nullptr, false}, {"tmux-256color", nullptr, nullptr, true},
        {"screen.xterm-256color", nullptr, nullptr, true}, {"xterm", "/tmp/tmux-0/default,1,0", nullptr, true},
        {"xterm", nullptr, "1234.pts-0.host", true}, {"xterm", "", "", false},
    };
    for (const Case& c : cases) {
        // The environment holds for one turn of the loop. The last row gives TMUX and STY as empty
        // strings, which must count the same as the first row's null pointers: no multiplexer.
        test::TerminalEnvironment environment(c.term, nullptr, c.tmux, c.sty);
        EXPECT_EQ(host::behind_multiplexer(), c.multiplexed) << c.term << " " << (c.tmux ? c.tmux : "-") << " "
                                                             << (c.sty ? c.sty : "-");
    }
}

TEST(TerminalQueryTest, TheLargestGraphicIsReadFromItsAnswer) {
    struct Case {
        const char* name;
        std::string from_terminal;
        int width, height;
    };
    const Case cases[] = {
        {"xterm's default", "\x1B[?2;0;1000;1000S\x1B[?63;4c", 1000, 1000},
        {"a wide one", "\x1B[?2;0;4096;2048S\x1B[?62;4c", 4096, 2048},
        {"a failure", "\x1B[?2;3;0S\x1B[?62;4c", 0, 0},
        {"another item", "\x1B[?1;0;256S\x1B[?62;4c", 0, 0},
        {"not asked at all", "\x1B[?62;4c", 0, 0},
    };
    for (const Case& c : cases) {
        TerminalAnswerReader reader;
        // feed returns the bytes that are keys. An empty return here means the failure and the
        // answer about another item are swallowed as well, though neither sets a size.
        EXPECT_EQ(reader.feed(c.from_terminal), "") << c.name;
        EXPECT_TRUE(reader.complete()) << c.name;
        // The number after the item is the outcome: "2;0;4096;2048" is item 2, success, 4096 by
        // 2048, while "2;3;0" is a failure and leaves both sizes at 0.
        EXPECT_EQ(reader.answers().graphic_width, c.width) << c.name;
        EXPECT_EQ(reader.answers().graphic_height, c.height) << c.name;
    }
}

TEST(TerminalQueryTest, AnswersAreReadAndKeysKept) {
    struct Case {
        const char* name;
        std::string from_terminal;
        bool truecolor, sixels, kitty, complete;
        std::string keys;
    };
    // The colour counts as true colour when it comes back as 48, 2 and the parts, with colons or
    // semicolons; 48;5;16 is a palette entry. In the device attributes the first number is the
    // class, so "?4;6c" has no sixels and "?62;4c" has.
    const Case cases[] = {
        {"a terminal of all three", "\x1BP1$r0;48:2::1:2:3m\x1B\\\x1B_Gi=31;OK\x1B\\\x1B[?62;4;22c", true, true, true,
         true, ""},
        {"true colour with semicolons", "\x1BP1$r48;2;1;2;3m\x1B\\\x1B[?64;22c", true, false, false, true, ""},
        {"a colour not kept", "\x1BP1$r0;48;5;16m\x1B\\\x1B[?64c", false, false, false, true, ""},
        {"a refused question", "\x1BP0$r\x1B\\\x1B[?1;2c", false, false, false, true, ""},
        {"kitty's error", "\x1B_Gi=31;ENOTSUPPORTED:no\x1B\\\x1B[?62c", false, false, false, true, ""},
        {"the class is no attribute", "\x1B[?4;6c", false, false, false, true, ""},
        {"keys around the answers", "a\x1B[A\x1B[?62;4cb\x1B[B", false, true, false, true, "a\x1B[Ab\x1B[B"},
        {"no answer yet", "x\x1BP1$r48;2;1;2", false, false, false, false, "x"},
        {"a lone Escape", "\x1B", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        TerminalAnswerReader reader;
        // An answer still open is held back: of "x" and an unfinished ESC P the reader returns "x"
        // at once and keeps the rest, as it keeps a lone Escape.
        EXPECT_EQ(reader.feed(c.from_terminal), c.keys) << c.name;
        EXPECT_EQ(reader.answers().truecolor, c.truecolor) << c.name;
        EXPECT_EQ(reader.answers().sixels, c.sixels) << c.name;
        EXPECT_EQ(reader.answers().kitty, c.kitty) << c.name;
        EXPECT_EQ(reader.complete(), c.complete) << c.name;
    }
}

TEST(TerminalQueryTest, AnAnswerInPiecesIsPutTogether) {
    const std::string answers = "\x1BP1$r48:2:1:2:3m\x1B\\\x1B_Gi=31;OK\x1B\\\x1B[?65;1;4c";
    // The cut goes from 1 to one short of the end, so both pieces hold something and each place is
    // tried, between an Escape and its next byte too.
    for (size_t cut = 1; cut < answers.size(); ++cut) {
        TerminalAnswerReader reader;
        std::string keys = reader.feed(answers.substr(0, cut));
        keys += reader.feed(answers.substr(cut));
        EXPECT_EQ(keys, "") << cut;
        EXPECT_TRUE(reader.complete() && reader.answers().truecolor && reader.answers().sixels &&
                    reader.answers().kitty)
            << cut;
    }
}

TEST(TerminalQueryTest, WhatWaitsWhenNoAnswerComesIsKeys) {
    TerminalAnswerReader reader;
    // ESC [ may be the start of an answer, so it waits inside the reader; flush gives it up as
    // typed.
    EXPECT_EQ(reader.feed("q\x1B["), "q");
    EXPECT_EQ(reader.flush(), "\x1B[");
    // After the device attributes everything is keys, escapes and all.
    TerminalAnswerReader done;
    // The first answer is consumed and the second, the same bytes, comes back. The open ESC P is
    // no longer held either.
    EXPECT_EQ(done.feed("\x1B[?62c\x1B[?62c\x1BP"), "\x1B[?62c\x1BP");
}

}  // namespace
