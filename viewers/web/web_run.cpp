// The web page's front end: one run of the demo on the virtual PC, a
// session whose display is the page's canvas, on the live core the window
// and the terminal are built on. The system runs on the browser's one
// thread, so every place where a native display would block (the pacer's
// sleep, the waits for input while held) hands control back to the page
// instead, and the run resumes from there when the page calls back
// (Asyncify keeps the stack meanwhile).
//  [X] pacing, pause and step by the live core    [X] key wait, type-ahead
//  [X] console lines to the page                  [X] stop on request
//  [X] a seek: flat out to a moment, held there or not
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/frame.h"
#include "controls/live_viewer.h"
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

// The page's side of the run, in viewers/web/run.js.
EM_ASYNC_JS(void, page_sleep, (double ms), { await Module.quarvelPage.sleep(ms); });
EM_JS(int, page_yield_due, (), { return Module.quarvelPage.yieldDue() ? 1 : 0; });
EM_ASYNC_JS(void, page_wait_input, (double ms), { await Module.quarvelPage.waitInput(ms); });
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height, int first_row, int end_row, int graphics),
      { Module.quarvelPage.present(rgba, width, height, first_row, end_row, graphics); });
EM_JS(void, page_state, (const char* state, double emulated_ms),
      { Module.quarvelPage.state(UTF8ToString(state), emulated_ms); });
EM_JS(void, page_first_key_wait, (const uint8_t* screen, int bytes), { Module.quarvelPage.firstKeyWait(screen, bytes); });
EM_JS(int, page_take_keys, (char* buffer, int capacity), { return Module.quarvelPage.takeKeys(buffer, capacity); });
EM_JS(int, page_stop_asked, (), { return Module.quarvelPage.stopAsked() ? 1 : 0; });
// The page's requests since the last look: to hold (1) or go on (0), or
// neither (-1); steps; a new speed (0: flat out), or -1 for none.
EM_JS(int, page_take_pause, (), { return Module.quarvelPage.takePause(); });
EM_JS(int, page_take_steps, (), { return Module.quarvelPage.takeSteps(); });
EM_JS(double, page_take_speed, (), { return Module.quarvelPage.takeSpeed(); });
EM_JS(void, page_console_line, (const char* text, int length), { Module.quarvelPage.consoleLine(text, length); });

constexpr const char* BIOS = "/rom/bios.bin";
constexpr const char* VGA_BIOS = "/rom/vgabios-stdvga.bin";
constexpr uint64_t SCREEN_WORDS = uint64_t(HICOLOR_WIDTH) * HICOLOR_HEIGHT;
constexpr const char* GIF_FILE = "/show.gif";
constexpr double NS_PER_MS = 1e6;

// The page's clock (performance.now) and its sleep, which gives the
// browser its thread back meanwhile.
host::LiveClock page_clock() {
    host::LiveClock clock;
    clock.now = [] { return std::chrono::nanoseconds(int64_t(emscripten_get_now() * NS_PER_MS)); };
    clock.sleep = [](std::chrono::nanoseconds span) { page_sleep(double(span.count()) / NS_PER_MS); };
    return clock;
}

host::LiveTraits page_traits(double seek_ms, bool paused) {
    host::LiveTraits traits;
    // The canvas keeps the last screen by itself.
    traits.keeps_end_screen = false;
    if (seek_ms > 0) traits.seek_ns = uint64_t(seek_ms * NS_PER_MS);
    traits.pause_at_seek = paused;
    return traits;
}

// The page's canvas as the display of a run.
class PageViewer final : public host::LiveViewer {
public:
    PageViewer(double seek_ms, bool paused) : LiveViewer(page_traits(seek_ms, paused), page_clock()) {}

    const char* name() const override { return "page"; }
    void console_line(const std::string& line) override { page_console_line(line.data(), int(line.size())); }

private:
    // About a screen's refresh: at 1x every tick, faster shows drop what
    // no screen could show.
    std::chrono::milliseconds present_interval(const pc::ScreenView&) const override {
        return std::chrono::milliseconds(15);
    }

    bool present_frame(const host::LiveFrame& frame, const pc::ScreenView&, const host::LiveStatus&) override {
        if (!frame.changed()) return true;
        // The canvas takes R, G, B, A in memory; a frame pixel is B, G, R, A.
        const size_t from = size_t(frame.first_changed) * size_t(frame.width);
        const size_t to = size_t(frame.end_changed) * size_t(frame.width);
        rgba_.resize(size_t(frame.width) * size_t(frame.height));
        for (size_t i = from; i < to; ++i) {
            host::FramePixel p = frame.pixels[i];
            rgba_[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
        }
        page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), frame.width, frame.height, frame.first_changed,
                     frame.end_changed, frame.width != host::TEXT_FRAME_WIDTH);
        return true;
    }

    void reported(host::LiveState state, const pc::ScreenView&) override {
        page_state(host::live_state_name(state), run() ? double(run()->emulated_ns()) / NS_PER_MS : 0);
    }

    // The keys typed and the requests since the last look; a request to
    // stop ends the run, as closing the window does.
    host::LiveInput take_input(std::chrono::milliseconds wait) override {
        if (wait.count() > 0 || page_yield_due()) page_wait_input(double(wait.count()));
        host::LiveInput input;
        input.closed = page_stop_asked();
        char buffer[256];
        int count = page_take_keys(buffer, int(sizeof buffer));
        input.keys.assign(buffer, size_t(std::max(count, 0)));
        input.any_key = !input.keys.empty();
        if (int pause = page_take_pause(); pause >= 0) input.pause = pause == 1;
        input.steps = page_take_steps();
        if (double speed = page_take_speed(); speed >= 0)
            input.speed = speed > 0 ? std::optional<double>(speed) : std::nullopt;
        return input;
    }

    std::vector<host::FramePixel> rgba_;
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

// The run there is, for the page's looks at its clock.
host::Session* running = nullptr;

}  // namespace

extern "C" {

// Runs the demo on a fresh virtual PC whose drive (in memory) holds exe as
// QUARVEL.EXE, with the ROM images the page put in /rom; keys are typed
// ahead. speed: the pace (0: flat out); seek_ms: flat out and unseen to
// that moment of the bus clock first, held there when paused. Returns how
// it ended: the exit status in the low byte, the reason above it (0 exit,
// 1 break, 2 keys ran out, 3 stopped), or -1 with a message on the console
// when a ROM image was missing or the recording could not begin. With
// record_gif, the run up to its first key wait is recorded to /show.gif by
// the runner's own GIF encoder, as --record does.
EMSCRIPTEN_KEEPALIVE int quarvel_web_run(const uint8_t* exe, int exe_size, const char* keys, int keys_size,
                                         int record_gif, double speed, double seek_ms, int paused) {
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
    host::Session session(std::move(machine), std::make_unique<PageViewer>(seek_ms, paused != 0),
                          speed > 0 ? std::optional<double>(speed) : std::nullopt);
    running = &session;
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
    session.viewer().show(session.machine().adapter.view());
    running = nullptr;
    session.close();
    return int(end.why) << 8 | end.status;
}

// Where the bus clock of the run there is stands now, in ms; -1 with none.
EMSCRIPTEN_KEEPALIVE double quarvel_web_clock_ms() {
    return running ? double(running->emulated_ns()) / NS_PER_MS : -1;
}

// The wall time the pacer of the run there is gave up on, its host too
// busy to keep the pace, in ms.
EMSCRIPTEN_KEEPALIVE double quarvel_web_lost_ms() {
    return running ? double(running->pace_lost().count()) / NS_PER_MS : 0;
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
