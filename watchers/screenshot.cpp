#include "watchers/screenshot.h"

#include <cstdio>

#include "frames/screenshot_file.h"
#include "frames/screen_image.h"

namespace host {

void Screenshot::take(const pc::VirtualPc& machine) {
    if (taken_) return;
    taken_ = true;
    pc::ScreenView view = machine.adapter.view();
    if (!shows_hicolor(view)) {
        // The program never showed the screen; the file asked for is not
        // there, which is the runner's failure as much as a full disk is.
        std::fprintf(stderr, "quarvel: no screenshot written: the adapter is in mode %02Xh, not %02Xh or %03Xh\n",
                     unsigned(view.mode), unsigned(MODE_HICOLOR), unsigned(VESA_MODE_HICOLOR));
        failed_ = true;
        return;
    }
    std::string failure = write_screenshot(view, path_);
    if (!failure.empty()) {
        std::fprintf(stderr, "quarvel: %s\n", failure.c_str());
        failed_ = true;
        return;
    }
    written_ = true;
}

}  // namespace host
