#include "pc/adapter_model.h"

#include <algorithm>

#include "platform/shared_numbers.h"

namespace pc {

namespace {

const AdapterModel MODELS[] = {
    {AdapterKind::hicolor, "hicolor", "offers mode 72h", {MODE_TEXT, MODE_HICOLOR}, 2, ATI_INDEX_PORT, ATI_DATA_PORT,
     ATI_BANK_REGISTER, 1, 0x10000, MODE_HICOLOR, 640, 480, 1280},
    {AdapterKind::vga, "vga", "does not, and the program takes its failure path", {MODE_TEXT}, 1, 0, 0, 0, 0, 0x10000,
     0, 0, 0, 0},
};

}  // namespace

bool AdapterModel::offers(uint8_t mode) const {
    auto offered = offered_modes();
    return std::find(offered.begin(), offered.end(), mode) != offered.end();
}

std::span<const AdapterModel> adapter_models() { return MODELS; }

const AdapterModel& adapter_model(AdapterKind kind) {
    for (const AdapterModel& model : MODELS)
        if (model.kind == kind) return model;
    return MODELS[0];
}

const AdapterModel* find_adapter_model(std::string_view name) {
    for (const AdapterModel& model : MODELS)
        if (name == model.name) return &model;
    return nullptr;
}

}  // namespace pc
