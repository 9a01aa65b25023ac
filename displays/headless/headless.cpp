/*
 * A Display that keeps no state of its own: its calls ignore the screen and hand back empty
 * strings.
 */
#include "displays/headless/headless.h"

namespace host {

namespace {

class Headless final : public Display {
public:
    const char* name() const override { return "none"; }
    bool takes_keys() const override { return false; }
    std::string tick(const pc::ScreenView&) override { return {}; }
    // Returns at once without waiting, so a caller repeating it until a key comes would spin.
    std::string wait_for_key(const pc::ScreenView&) override { return {}; }
};

}  // namespace

std::unique_ptr<Display> open_headless_display() { return std::make_unique<Headless>(); }

}  // namespace host
