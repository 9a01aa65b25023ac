// The one suffix test of file names: any case, and never the suffix alone.
#include "host_os/file_suffix.h"

#include <gtest/gtest.h>

namespace {

struct SuffixCase {
    const char* name;
    const char* suffix;
    bool has;
};

TEST(FileSuffix, AnyCaseAndNeverTheSuffixAlone) {
    const SuffixCase cases[] = {
        {"show.png", ".png", true},   {"SHOW.PNG", ".png", true},  {"a.PnG", ".png", true},
        {".png", ".png", false},      {"png", ".png", false},      {"", ".png", false},
        {"show.png.gif", ".png", false}, {"show.apng", ".png", false}, {"showpng", ".png", false},
        {"run.webm", ".webm", true},  {"run.WEBM", ".mp4", false},
    };
    for (const SuffixCase& c : cases)
        EXPECT_EQ(os::has_suffix(c.name, c.suffix), c.has) << "'" << c.name << "' ends in " << c.suffix;
}

}  // namespace
