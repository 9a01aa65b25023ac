// The credit lines written to the console at the end of every run.
#ifndef QUARVEL_CREDITS_H
#define QUARVEL_CREDITS_H

// A fixed table of text that write_credits() in demo/main.cpp walks by index, one
// platform_console_line() call per entry, even after a refused video mode.
const int CREDIT_LINE_COUNT = 16;

// Keep the count in step: an extra string fails to compile, while a missing one leaves a null
// pointer at the end that the loop still passes on.
const char* const CREDIT_LINES[CREDIT_LINE_COUNT] = {
    "",
    "quarvel - a Hi-Color demo for 640 x 480 in 32,768 colours, December 2026",
    "by the quarvel developers",
    "",
    "Every pixel you saw was one of 32,768 colours, put there by the program",
    "itself through a 64 KiB window, one bank at a time. Put your own pictures",
    "in with mkquarvel, and pass the demo on to anyone with a Hi-Color card.",
    "",
    "  Telephone: +1 555 0142 (evenings)",
    "  Letters, pictures and ideas are welcome at:",
    "    quarvel developers",
    "    17 Bank Street",
    "    Window Falls, WF 72000",
    "",
    "",
    "",
};

#endif
