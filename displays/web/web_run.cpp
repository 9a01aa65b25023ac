// The web page's front end: one run of the demo on the virtual PC, a
// session whose display is the page's canvas. The system runs on the browser's one thread, so every
// place where a native front end would block (the pacer's sleep, the key
// wait) hands control back to the page instead, and the run resumes from
// there when the page calls back (Asyncify keeps the stack meanwhile).
//  [X] pacing and frames at the bus clock's ticks   [X] key wait, type-ahead
//  [X] console lines to the page                    [X] stop on request
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/frame.h"
#include "session/session.h"
#include "pc/bus_clock.h"
#include "pc/firmware.h"
#include "pc/memory_drive.h"
#include "pc/video_rom.h"
#include "pc/virtual_pc.h"
#include "pictures/pictures.h"
#include "platform/host/host_platform.h"
#include "recorders/gif/gif_recorder.h"
#include "watchers/recording.h"

namespace {

// The page's side of the run, in displays/web/run.js.
EM_JS(int, page_tick, (double emulated_ms), { return Module.quarvelPage.tick(emulated_ms); });
EM_ASYNC_JS(void, page_yield, (), { await Module.quarvelPage.yieldToPage(); });
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height),
      { Module.quarvelPage.present(rgba, width, height); });
EM_JS(void, page_first_key_wait, (const uint8_t* screen, int bytes), { Module.quarvelPage.firstKeyWait(screen, bytes); });
EM_ASYNC_JS(void, page_wait_for_key, (), { await Module.quarvelPage.waitForKey(); });
EM_JS(int, page_take_keys, (char* buffer, int capacity), { return Module.quarvelPage.takeKeys(buffer, capacity); });
EM_JS(int, page_stop_asked, (), { return Module.quarvelPage.stopAsked() ? 1 : 0; });
EM_JS(void, page_console_line, (const char* text, int length), { Module.quarvelPage.consoleLine(text, length); });
EM_JS(void, page_mode_changed, (int mode, int text), { Module.quarvelPage.modeChanged(mode, text); });

constexpr const char* BIOS = "/rom/bios.bin";
constexpr const char* VGA_BIOS = "/rom/vgabios-stdvga.bin";
constexpr uint64_t SCREEN_WORDS = uint64_t(HICOLOR_WIDTH) * HICOLOR_HEIGHT;
constexpr const char* GIF_FILE = "/show.gif";
constexpr double NS_PER_MS = 1e6;

// The page's canvas as the display of a run.
class PageDisplay final : public host::Display {
public:
    PageDisplay() : frame_(size_t(host::FRAME_WIDTH) * host::FRAME_HEIGHT) {}
    static_assert(host::TEXT_FRAME_WIDTH * host::TEXT_FRAME_HEIGHT <=
                  host::FRAME_WIDTH * host::FRAME_HEIGHT);

    const char* name() const override { return "page"; }
    bool takes_keys() const override { return true; }

    std::string tick(const pc::ScreenView& view) override {
        note_mode(view);
        if (page_tick(double(clock_ ? clock_->now_ns() : 0) / NS_PER_MS)) {
            show(view);
            page_yield();
        }
        return take_keys();
    }

    void show(const pc::ScreenView& view) override {
        note_mode(view);
        // The canvas scales to 4:3 itself, so the text screen goes at the
        // 720 x 400 the adapter draws, its letters sharp.
        const host::FrameSize size = host::native_frame_size(view);
        if (view.changes != shown_changes_ || view.mode != shown_mode_) {
            host::compose_native_frame(view, frame_.data(), size_t(size.width));
            // The canvas takes R, G, B, A in memory; a frame pixel is B, G, R, A.
            for (host::FramePixel& p : frame_) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
            shown_changes_ = view.changes;
            shown_mode_ = view.mode;
        }
        page_present(reinterpret_cast<const uint8_t*>(frame_.data()), size.width, size.height);
    }

    std::string wait_for_key(const pc::ScreenView& view) override {
        for (;;) {
            show(view);
            page_wait_for_key();
            std::string keys = take_keys();
            if (!keys.empty() || ending()) return keys;
        }
    }

    // The page keeps the last screen on its canvas by itself.
    void linger(const pc::ScreenView& view) override { show(view); }

    void console_line(const std::string& line) override { page_console_line(line.data(), int(line.size())); }


    // Where emulated time stands, for the page's pacer.
    void follow_clock(const pc::BusClock* clock) { clock_ = clock; }

private:
    // The keys typed since the last look; a request to stop ends the run,
    // as closing the window does.
    std::string take_keys() {
        if (page_stop_asked()) {
            end_run();
            return {};
        }
        char buffer[256];
        int count = page_take_keys(buffer, int(sizeof buffer));
        return std::string(buffer, size_t(std::max(count, 0)));
    }

    void note_mode(const pc::ScreenView& view) {
        if (view.mode == reported_mode_) return;
        reported_mode_ = view.mode;
        page_mode_changed(view.mode, view.text_columns != 0);
    }

    std::vector<host::FramePixel> frame_;
    const pc::BusClock* clock_ = nullptr;
    uint64_t shown_changes_ = ~uint64_t(0);
    uint8_t shown_mode_ = 0xFF;
    uint8_t reported_mode_ = 0xFF;
};

// The screen at the first key wait goes to the page, which hashes it.
class ScreenAtKeyWait final : public host::Watcher {
public:
    void first_key_wait(const pc::VirtualPc& machine) override {
        pc::ScreenView view = machine.adapter.view();
        size_t bytes = std::min(view.video_memory.size(), size_t(view.stride) * view.height);
        page_first_key_wait(view.video_memory.data(), int(bytes));
    }
};

}  // namespace

extern "C" {

// Runs the demo on a fresh virtual PC whose drive (in memory) holds exe as
// QUARVEL.EXE, with the ROM images the page put in /rom; keys are typed
// ahead. Returns how it ended: the exit status in the low byte, the reason
// above it (0 exit, 1 break, 2 keys ran out, 3 stopped), or -1 with a
// message on the console when a ROM image was missing or the recording
// could not begin. With record_gif, the run up to its first key wait is
// recorded to /show.gif by the runner's own GIF encoder, as --record does.
EMSCRIPTEN_KEEPALIVE int quarvel_web_run(const uint8_t* exe, int exe_size, const char* keys, int keys_size,
                                         int record_gif) {
    std::string error;
    auto firmware = pc::Firmware::load(BIOS, VGA_BIOS, error);
    if (!firmware) {
        page_console_line(error.data(), int(error.size()));
        return -1;
    }
    auto drive = std::make_unique<pc::MemoryDrive>();
    drive->put_file(PICTURE_FILE_NAME, std::vector<uint8_t>(exe, exe + exe_size));
    auto machine = firmware->power_on(pc::AdapterKind::hicolor, std::move(drive));
    if (keys_size > 0) machine->dos.queue_keys(std::string(keys, size_t(keys_size)));
    // The page paces the run itself: the native pacer sleeps, which would
    // hold up the browser.
    auto display = std::make_unique<PageDisplay>();
    display->follow_clock(&machine->clock);
    host::Session session(std::move(machine), std::move(display));
    session.add_watcher(std::make_unique<ScreenAtKeyWait>());
    if (record_gif) {
        // The runner's recording options as they are by default.
        auto recorder = host::open_gif_recorder(GIF_FILE, host::RecordingOptions{}, error);
        if (!recorder) {
            page_console_line(error.data(), int(error.size()));
            return -1;
        }
        session.add_watcher(std::make_unique<host::Recording>(std::move(recorder), GIF_FILE));
    }
    pc::ProgramEnd end = session.run(host::run_program);
    session.display().show(session.machine().adapter.view());
    session.close();
    return int(end.why) << 8 | end.status;
}

// The show's chapters on the bus clock, for the page's timeline: a picture
// is every word of the screen written once, a fold every word read and
// written once.
EMSCRIPTEN_KEEPALIVE double quarvel_web_picture_ms() {
    return double(SCREEN_WORDS * pc::PERIOD_BUS_COSTS.window_write_ns) / NS_PER_MS;
}
EMSCRIPTEN_KEEPALIVE double quarvel_web_fold_ms() {
    return double(SCREEN_WORDS * (pc::PERIOD_BUS_COSTS.window_read_ns + pc::PERIOD_BUS_COSTS.window_write_ns)) / NS_PER_MS;
}

}  // extern "C"
