// What the console holds after a run that reached its end: the credit
// lines, each ended as DOS ends a line.
#pragma once

#include <string>

#include "demo/credits.h"

namespace test {

inline std::string credits_text() {
    std::string text;
    for (const char* line : CREDIT_LINES) text += std::string(line) + "\r\n";
    return text;
}

}  // namespace test
