#include "controls/host_keys.h"

namespace host {

namespace {

// The scan codes the BIOS gives F12, Shift+F12 and Ctrl+F12.
constexpr char F12 = char(0x86), SHIFT_F12 = char(0x88), CTRL_F12 = char(0x8A);

}  // namespace

HostKeys take_host_keys(std::string& typed) {
    HostKeys keys;
    std::string kept;
    kept.reserve(typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        // A zero starts a pair; a lone zero (Ctrl+@) at the end stays.
        if (typed[i] != '\0' || i + 1 == typed.size()) {
            kept += typed[i];
            continue;
        }
        char scan = typed[i + 1];
        if (scan == F12) keys.leave = true;
        else if (scan == SHIFT_F12) ++keys.pauses;
        else if (scan == CTRL_F12) ++keys.screenshots;
        else kept.append(typed, i, 2);
        ++i;
    }
    typed = std::move(kept);
    return keys;
}

}  // namespace host
