/*
 * Packs a frame into RGB bytes, writes them as a PNG under a temporary name holding the process
 * id, then hard-links that file to the first free number. Each step runs only while error is
 * empty, and the temporary name is removed at the end whether or not a link was made.
 */
#include "images/numbered_screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "displays/headless/headless.h"

namespace frontends {

namespace {

constexpr int LAST_NUMBER = 999;

std::string numbered_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "quarvel-%03d.png", number);
    return name;
}

}  // namespace

std::string save_numbered_screenshot(const FramePixel* frame, std::string& error) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 3);
    for (size_t i = 0; i < size_t(FRAME_WIDTH) * FRAME_HEIGHT; ++i)
        for (int shift : {16, 8, 0}) rgb.push_back(uint8_t(frame[i] >> shift));
    // Written under a name of its own, then linked to the first free
    // number: link() fails rather than replace a file that is there.
    std::string temporary = "quarvel-" + std::to_string(::getpid()) + ".png.part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write a screenshot here: " + std::string(std::strerror(errno));
        return {};
    }
    error = write_rgb_png(file, rgb.data(), FRAME_WIDTH, FRAME_HEIGHT);
    // Buffered bytes may reach the disk only at fclose, so its failure counts too, but an earlier
    // error is kept.
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    std::string written;
    for (int number = 1; error.empty() && number <= LAST_NUMBER; ++number) {
        std::string name = numbered_name(number);
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            written = name;
            break;
        }
        // A taken name moves on to the next number; any other failure sets error, which ends the
        // loop.
        if (errno != EEXIST) error = name + ": " + std::strerror(errno);
    }
    if (error.empty() && written.empty()) error = "quarvel-001.png to " + numbered_name(LAST_NUMBER) + " are all taken";
    // Removes just this name; a numbered link still holds the picture.
    std::remove(temporary.c_str());
    if (!error.empty()) error = "cannot write a screenshot: " + error;
    return written;
}

}  // namespace frontends
