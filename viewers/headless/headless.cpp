/*
 * Provides a viewer that shows nothing and offers no keys: both calls return an empty string at
 * once, without waiting or reading the screen.
 */
#include "viewers/headless/headless.h"

namespace host {

namespace {

class Headless final : public Viewer {
public:
    const char* name() const override { return "none"; }
    bool takes_keys() const override { return false; }
    std::string tick(const pc::ScreenView&) override { return {}; }
    std::string wait_for_key(const pc::ScreenView&) override { return {}; }
};

}  // namespace

std::unique_ptr<Viewer> open_headless_viewer() { return std::make_unique<Headless>(); }

}  // namespace host
