/*
 * Holds the adapter models as one constant table and looks them up by kind or by name. The lookups
 * hand out references and pointers into that table, which stay valid for the whole run, and
 * callers cannot change a row through them.
 */
#include "pc/adapter_model.h"

#include <algorithm>

#include "platform/shared_numbers.h"

namespace pc {

namespace {

// A field that a row leaves out keeps its default: without bank_register the index port is 0 and
// answers() refuses every port, and without vbe the version is 0 and has_vbe() is false.
// Granularity decides what a window position means: position 16 on vesa-4k starts 16 * 4 KiB = 64
// KiB into video memory, which is position 1 on vesa.
const AdapterModel MODELS[] = {
    {.kind = AdapterKind::hicolor,
     .name = "hicolor",
     .description = "offers mode 72h",
     .modes = {MODE_TEXT, MODE_HICOLOR},
     .mode_count = 2,
     .bank_register = {.index_port = ATI_INDEX_PORT, .data_port = ATI_DATA_PORT, .index = ATI_BANK_REGISTER,
                       .shift = 1},
     .graphics_mode = MODE_HICOLOR,
     .width = HICOLOR_WIDTH,
     .height = HICOLOR_HEIGHT,
     .stride = HICOLOR_ROW_BYTES},
    {.kind = AdapterKind::vga,
     .name = "vga",
     .description = "offers neither, and the program takes its failure path",
     .modes = {MODE_TEXT},
     .mode_count = 1},
    {.kind = AdapterKind::vesa,
     .name = "vesa",
     .description = "VBE 1.2: mode 110h in a 64 KiB window with a window function (QUARVEL /VESA)",
     .modes = {MODE_TEXT},
     .mode_count = 1,
     .vbe = {.version = 0x0102, .granularity_kib = 64, .window_function = true},
     .graphics_mode = VESA_MODE_HICOLOR,
     .width = HICOLOR_WIDTH,
     .height = HICOLOR_HEIGHT,
     .stride = HICOLOR_ROW_BYTES},
    {.kind = AdapterKind::vesa_4k,
     .name = "vesa-4k",
     .description = "VBE 2.0: mode 110h with 4 KiB window steps",
     .modes = {MODE_TEXT},
     .mode_count = 1,
     .vbe = {.version = 0x0200, .granularity_kib = 4, .window_function = true},
     .graphics_mode = VESA_MODE_HICOLOR,
     .width = HICOLOR_WIDTH,
     .height = HICOLOR_HEIGHT,
     .stride = HICOLOR_ROW_BYTES},
    {.kind = AdapterKind::vesa_wide,
     .name = "vesa-wide",
     .description = "VBE 2.0: mode 110h at 2,048 bytes a line until 4F06h, no window function",
     .modes = {MODE_TEXT},
     .mode_count = 1,
     .vbe = {.version = 0x0200, .granularity_kib = 64, .window_function = false},
     .graphics_mode = VESA_MODE_HICOLOR,
     .width = HICOLOR_WIDTH,
     .height = HICOLOR_HEIGHT,
     .stride = 2048},
};
}  // namespace

// Searches just the first mode_count entries, so the zeros filling the rest of modes do not count
// as an offered mode 0.
bool AdapterModel::offers(uint8_t mode) const {
    auto offered = offered_modes();
    return std::find(offered.begin(), offered.end(), mode) != offered.end();
}

std::span<const AdapterModel> adapter_models() { return MODELS; }

const AdapterModel& adapter_model(AdapterKind kind) {
    for (const AdapterModel& model : MODELS)
        if (model.kind == kind) return model;
    // A kind without a row gets the first one, so the default model must stay at the top.
    return MODELS[0];
}

// The match is exact, including case; unlike the lookup by kind, an unknown name gets no default.
const AdapterModel* find_adapter_model(std::string_view name) {
    for (const AdapterModel& model : MODELS)
        if (name == model.name) return &model;
    return nullptr;
}

}  // namespace pc
