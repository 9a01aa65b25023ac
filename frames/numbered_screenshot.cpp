/*
 * Turns a composed frame into a PNG in memory, writes it to an output file and then looks for a
 * name, trying the numbers upwards from 1. An empty return means failure, with the reason in
 * error.
 */
#include "frames/numbered_screenshot.h"

#include <cstdio>
#include <vector>

#include "frames/png_file.h"
#include "host_os/output_file.h"

namespace host {

namespace {

constexpr int LAST_NUMBER = 999;

std::string numbered_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "quarvel-%03d.png", number);
    return name;
}

}  // namespace

std::string save_numbered_screenshot(const FramePixel* frame, const std::string& folder, std::string& error) {
    auto in_folder = [&](const std::string& name) { return folder.empty() ? name : folder + "/" + name; };
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 3);
    // Shifts 16, 8 and 0 pick out red, green and blue in the order the PNG wants and drop the
    // alpha byte: 0xFF123456 becomes 12, 34, 56 hex.
    for (size_t i = 0; i < size_t(FRAME_WIDTH) * FRAME_HEIGHT; ++i)
        for (int shift : {16, 8, 0}) rgb.push_back(uint8_t(frame[i] >> shift));
    auto png = tools::png_of_rgb(FRAME_WIDTH, FRAME_HEIGHT, rgb, error);
    os::OutputFile file;
    // When png is empty, open is not called, so error still holds the encoder's reason for the
    // message below.
    if (!png || !file.open(in_folder(numbered_name(1)), error)) {
        error = std::string("cannot write a screenshot ") + (folder.empty() ? "here" : "in " + folder) + ": " + error;
        return {};
    }
    if (!file.write(png->data(), png->size())) {
        error = "cannot write a screenshot: " + file.error();
        return {};
    }
    // The whole file first, then the first free number: a name already
    // taken is passed over, never written over.
    for (int number = 1; number <= LAST_NUMBER; ++number) {
        std::string name = numbered_name(number);
        switch (file.commit_as_new(name, error)) {
        case os::OutputFile::Naming::named:
            return in_folder(name);
        case os::OutputFile::Naming::taken:
            // Goes on with the for loop, not the switch: when 001 is taken, 002 is tried.
            continue;
        case os::OutputFile::Naming::failed:
            error = "cannot write a screenshot: " + error;
            return {};
        }
    }
    error = "cannot write a screenshot: quarvel-001.png to " + numbered_name(LAST_NUMBER) + " are all taken";
    return {};
}

}  // namespace host
