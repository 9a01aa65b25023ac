// put_pixel, draw_rect and save_tga on any coordinates, against a model of
// the screen: put_pixel stores a pixel on the screen and drops every other;
// draw_rect plots its top edge, its sides and its bottom edge (one row
// below the top when the rectangle has no height) as whole numbers, clipped
// pixel by pixel; save_tga writes the rectangle exactly when it lies on
// the screen and has an area, and otherwise returns -1 and leaves the file
// that is there as it was.
//
// Input: up to 16 commands of 11 bytes: an operation byte, four signed
// coordinates and a colour.
#include <filesystem>
#include <fstream>

#include "display/display.h"
#include "fuzz/fuzz_machine.h"
#include "pictures/pictures.h"

namespace {

constexpr int MAX_COMMANDS = 16;
constexpr const char* SHOT = "SHOT.TGA";

struct Model {
    std::vector<uint16_t> screen;
    std::vector<uint8_t> shot;  // the file SHOT.TGA should hold; empty: none
    bool has_shot = false;

    void plot(int32_t x, int32_t y, Pixel colour) {
        if (x >= 0 && x <= 639 && y >= 0 && y <= 479) screen[size_t(640 * y + x)] = colour;
    }
    void row(int32_t x1, int32_t x2, int32_t y, Pixel colour) {
        if (y < 0 || y > 479) return;
        for (int32_t x = std::max(x1, 0); x <= std::min(x2, int32_t(639)); ++x) plot(x, y, colour);
    }
    void rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour) {
        row(x1, x2, y1, colour);
        for (int32_t y = std::max(y1 + 1, 0); y <= std::min(y2 - 1, int32_t(479)); ++y) {
            plot(x1, y, colour);
            plot(x2, y, colour);
        }
        row(x1, x2, y2 > y1 ? y2 : y1 + 1, colour);
    }
    std::vector<uint8_t> tga(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        int32_t width = x2 - x1 + 1, height = y2 - y1 + 1;
        std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                     uint8_t(height), uint8_t(height >> 8), 16, 0};
        for (int32_t y = y2; y >= y1; --y)
            for (int32_t x = x1; x <= x2; ++x) {
                uint16_t word = screen[size_t(640 * y + x)];
                file.push_back(uint8_t(word));
                file.push_back(uint8_t(word >> 8));
            }
        return file;
    }
};

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    fuzz::Machine machine;
    Model model;
    model.screen.resize(640 * 480);
    for (size_t i = 0; i < model.screen.size(); ++i) model.screen[i] = fuzz::Machine::background(i);
    const std::string shot_path = machine.drive() + "/" + SHOT;

    for (int command = 0; command < MAX_COMMANDS && in.left() > 0; ++command) {
        uint8_t op = in.byte() % 3;
        int16_t a = in.signed_word(), b = in.signed_word(), c = in.signed_word(), d = in.signed_word();
        Pixel colour = in.word();
        if (op == 0) {
            put_pixel(a, b, colour);
            model.plot(a, b, colour);
        } else if (op == 1) {
            draw_rect(a, b, c, d, colour);
            model.rect(a, b, c, d, colour);
        } else {
            bool fits = a >= 0 && b >= 0 && c <= 639 && d <= 479 && c >= a && d >= b;
            int16_t result = save_tga(SHOT, a, b, c, d);
            machine.require_nothing_left("save_tga");
            if (result != (fits ? 0 : -1))
                fuzz::broken("save_tga of (" + std::to_string(a) + ", " + std::to_string(b) + ") to (" +
                             std::to_string(c) + ", " + std::to_string(d) + ") returned " + std::to_string(result));
            if (fits) {
                model.shot = model.tga(a, b, c, d);
                model.has_shot = true;
            }
            bool there = std::filesystem::exists(shot_path);
            if (there != model.has_shot || (there && read_all(shot_path) != model.shot))
                fuzz::broken("after save_tga the file is not the last rectangle saved");
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(machine.drive())) ++files;
            if (files != (model.has_shot ? 1u : 0u)) fuzz::broken("save_tga left a scratch file in the drive");
        }
    }
    std::string difference = fuzz::first_difference(model.screen, machine.screen());
    if (!difference.empty()) fuzz::broken("the screen differs from the model " + difference);
    return 0;
}
