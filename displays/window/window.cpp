// The window front end: a streaming texture of the screen at the size the
// adapter draws it (640 x 480, or 720 x 400 for the text screen), drawn
// nearest-neighbour into the largest 4:3 area the window holds, with the
// keyboard turned into DOS's bytes.
#include "displays/window/window.h"

#include "runner/parts.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "live/dos_keys.h"
#include "images/frame.h"
#include "live/host_keys.h"
#include "images/numbered_screenshot.h"
#include "live/pace_meter.h"
#include "displays/window/dropped_pictures.h"
#include "displays/window/idle_pointer.h"
#include "displays/window/picture_fit.h"
#include "displays/window/x_errors.h"
#include "pc/dos_services.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Frames are put up at most this often: the paced show ticks at 60 Hz,
// a faster one drops what the screen could not show anyway.
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(12);
constexpr int WAIT_SLICE_MS = 100;


struct SpecialKeyName {
    SDL_Keycode key;
    SpecialKey special;
};

constexpr SpecialKeyName SPECIAL_KEYS[] = {
    {SDLK_F1, SpecialKey::f1},       {SDLK_F2, SpecialKey::f2},         {SDLK_F3, SpecialKey::f3},
    {SDLK_F4, SpecialKey::f4},       {SDLK_F5, SpecialKey::f5},         {SDLK_F6, SpecialKey::f6},
    {SDLK_F7, SpecialKey::f7},       {SDLK_F8, SpecialKey::f8},         {SDLK_F9, SpecialKey::f9},
    {SDLK_F12, SpecialKey::f12},     {SDLK_UP, SpecialKey::up},
    {SDLK_DOWN, SpecialKey::down},   {SDLK_LEFT, SpecialKey::left},     {SDLK_RIGHT, SpecialKey::right},
    {SDLK_HOME, SpecialKey::home},   {SDLK_END, SpecialKey::end},       {SDLK_PAGEUP, SpecialKey::page_up},
    {SDLK_PAGEDOWN, SpecialKey::page_down}, {SDLK_INSERT, SpecialKey::insert}, {SDLK_DELETE, SpecialKey::del},
};

bool is_modifier(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
        case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default: return false;
    }
}

// Whether an EWMH window manager runs, which is what SDL's fullscreen asks
// to make the window cover the screen. Without one SDL believes the window
// grew while the X server kept it as it was, and the picture came out
// cropped and shifted.
bool window_manager_runs(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        ::Display* x = info.info.x11.display;
        Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &data) == Success &&
                     count == 1;
        if (data) XFree(data);
        return found;
    }
#else
    (void)window;
#endif
    return true;  // Wayland and the rest always have their compositor
}

// What the title says of the scaling, after the mode: nothing for the
// plain nearest-neighbour.
std::string filter_title(ScaleFilter filter) {
    switch (filter) {
        case ScaleFilter::nearest: break;
        case ScaleFilter::sharp: return ", sharp pixels";
        case ScaleFilter::smooth: return ", smoothed";
    }
    return {};
}

// A window dragged or sized sends many events: the settings are told once
// it has stood still this long, and as it closes.
constexpr auto REMEMBER_DELAY = std::chrono::seconds(1);

// How long a note (a screenshot written) stays in the title, and how long
// the credits stay up between two rounds of --loop.
constexpr auto NOTE_TIME = std::chrono::seconds(3);
constexpr auto LOOP_LINGER = std::chrono::seconds(5);

// Room for the screen at either of the adapter's sizes.
constexpr size_t NATIVE_PIXELS =
    std::max(size_t(FRAME_WIDTH) * FRAME_HEIGHT, size_t(TEXT_FRAME_WIDTH) * TEXT_FRAME_HEIGHT);

class Window final : public Display {
public:
    // textures: the picture's and the text screen's, nearest-neighbour
    // and smoothed.
    Window(SDL_Window* window, SDL_Renderer* renderer, const std::array<SDL_Texture*, 4>& textures,
           const DisplayOptions& options)
        : window_(window), renderer_(renderer), textures_(textures), what_(options.what),
          loop_(options.loop), filter_(options.filter), native_(NATIVE_PIXELS),
          screenshot_folder_(options.screenshot_folder), remember_(options.remember),
          use_pictures_(options.use_pictures), x_watch_(window) {
        if (options.fullscreen) toggle_fullscreen();
    }

    ~Window() override {
        // Taking the window down asks the X server and waits for its
        // answers, which a lost one never gives: what SDL holds goes with
        // the process.
        if (changed_ && remember_) remember_(choices());
        if (x_watch_.lost()) return;
        drop_bad_window_errors();
        for (SDL_Texture* texture : textures_) SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    const char* name() const override { return "window"; }
    bool takes_keys() const override { return true; }

    std::string tick(const pc::ScreenView& view) override {
        pace_.set_asked(asked_speed());
        pace_.tick(Clock::now());
        return serve(view);
    }

    std::string serve(const pc::ScreenView& view) override {
        set_title(view, "");
        std::string typed = pump(view, 0, true);
        if (paused_) typed += hold(view);
        if (Clock::now() - last_present_ >= PRESENT_INTERVAL) present(view);
        return typed;
    }

    void show(const pc::ScreenView& view) override { present(view); }

    std::string wait_for_key(const pc::ScreenView& view) override {
        // The title changes after the screen is up, so whoever watches the
        // title sees the screen the program waits on.
        present(view);
        for (;;) {
            set_title(view, " - press a key");
            std::string typed = pump(view, WAIT_SLICE_MS, true);
            paused_ = false;  // nothing runs to be paused
            if (!typed.empty() || ending() || ended_for_next()) {
                pace_.restart(Clock::now());
                return typed;
            }
        }
    }

    void linger(const pc::ScreenView& view) override {
        if (loop_) keep_up(view, " - the show again in a moment", Clock::now() + LOOP_LINGER);
        else keep_up(view, " - the program has ended; press a key or close the window", std::nullopt);
    }

    // DOS's break leaves the screen as the program had it, the picture in
    // mode 72h and "^C" on the console.
    void after_break(const pc::ScreenView& view) override {
        keep_up(view, " - stopped with Ctrl+C; press a key or close the window", std::nullopt);
    }

    uint64_t frames_presented() const override { return presented_; }

private:
    // The screen stays up until a key (host keys aside), a close, or until.
    void keep_up(const pc::ScreenView& view, const char* state, std::optional<Clock::time_point> until) {
        present(view);
        any_key_ = false;
        while (!any_key_ && !ending() && !ended_for_next() && !(until && Clock::now() >= *until)) {
            set_title(view, state);
            pump(view, WAIT_SLICE_MS, false);
            paused_ = false;
        }
        pace_.restart(Clock::now());
    }

    // The show stands still (the pacer finds the time gone and starts
    // afresh); keys typed meanwhile are kept for the program.
    std::string hold(const pc::ScreenView& view) {
        std::string typed;
        present(view);
        while (paused_ && !ending() && !ended_for_next()) {
            set_title(view, " - paused; Pause or Shift+F12 goes on");
            typed += pump(view, WAIT_SLICE_MS, true);
        }
        pace_.restart(Clock::now());
        return typed;
    }

    void set_title(const pc::ScreenView& view, const char* state) {
        std::string title = "quarvel: " + what_ + ", " + describe_mode(view) + filter_title(filter_) + state;
        if (!note_.empty() && Clock::now() < note_until_) title += " - " + note_;
        if (!pictures_.waiting().empty()) title += " - " + file_leaf(pictures_.waiting()) + " dropped; drop the second picture";
        if (!paused_ && !*state) title += pace_.note();
        title += std::string(" (") + HOST_KEYS_HINT + ")";
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }

    // The text screen goes up from its own 720 x 400 dots, so that at any
    // size its strokes stay as crisp as the window's pixels allow.
    void present(const pc::ScreenView& view) {
        FrameSize size = native_frame_size(view);
        // Each filter its own textures: SDL 2.26's GL renderer loses track
        // of its state when a texture's scale mode is changed.
        SDL_Texture* texture = textures_[(size.width == TEXT_FRAME_WIDTH ? 1 : 0) + (filter_ == ScaleFilter::smooth ? 2 : 0)];
        if (view.changes != shown_changes_ || view.mode != shown_mode_ || texture != shown_texture_) {
            compose_native_frame(view, native_.data(), size_t(size.width));
            SDL_UpdateTexture(texture, nullptr, native_.data(), size.width * int(sizeof(FramePixel)));
            shown_changes_ = view.changes;
            shown_mode_ = view.mode;
            shown_texture_ = texture;
        }
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        PictureRect fit = fit_picture(width, height, filter_ == ScaleFilter::sharp);
        SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture, nullptr, &area);
        SDL_RenderPresent(renderer_);
        last_present_ = Clock::now();
        ++presented_;
    }

    bool fullscreen() const {
        return covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    // A file dropped on the window: the second starts the show with both.
    void dropped(const std::string& path) {
        if (!use_pictures_) return;
        bool failed = false;
        std::string note;
        auto pair = pictures_.drop(path, note, failed);
        if (pair) {
            note = use_pictures_(pair->first, pair->second);
            failed = !note.empty();
            if (!failed) end_run_for_next();
        }
        if (!failed) return;  // the title says the first while it waits
        std::fprintf(stderr, "quarvel: %s\n", note.c_str());
        note_ = note;
        note_until_ = Clock::now() + NOTE_TIME;
    }

    // What the person chose so far, for the settings.
    WindowChoices choices() const { return {place_, fullscreen(), filter_}; }
    void changed() {
        changed_ = true;
        changed_at_ = Clock::now();
    }
    // The window moved or took a new size: kept, out of fullscreen.
    void placed() {
        if (fullscreen()) return;
        WindowPlace place;
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.width, &place.height);
        if (place_ && *place_ == place) return;
        place_ = place;
        changed();
    }

    void show_pointer(bool shown) {
        if (shown == pointer_shown_) return;
        pointer_shown_ = shown;
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }

    void toggle_fullscreen() {
        if (window_manager_runs(window_)) {
            Uint32 flags = SDL_GetWindowFlags(window_);
            bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
            // SDL gives the window back at the size it had before it was
            // maximised: a window maximised before is maximised again.
            if (!full) maximised_ = flags & SDL_WINDOW_MAXIMIZED;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            if (full && maximised_) SDL_MaximizeWindow(window_);
        } else if (!covering_) {
            // No one to ask: the window covers the screen by itself, and
            // gets its place and size back after.
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
            covering_ = true;
        } else {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            SDL_SetWindowBordered(window_, SDL_TRUE);
            covering_ = false;
        }
    }

    // The picture at 640 x 480, whatever the window's size.
    void take_screenshot(const pc::ScreenView& view) {
        std::string error;
        std::string name = save_numbered_screenshot(compose_frame(view).data(), screenshot_folder_, error);
        if (name.empty()) {
            std::fprintf(stderr, "quarvel: %s\n", error.c_str());
            note_ = "no screenshot written";
        } else {
            note_ = "saved " + name;
        }
        note_until_ = Clock::now() + NOTE_TIME;
    }

    // Handles the events there are, waiting up to wait_ms for the first;
    // returns the bytes typed, host keys taken out. A close ends the run
    // when close_ends_run.
    std::string pump(const pc::ScreenView& view, int wait_ms, bool close_ends_run) {
        std::string typed;
        SDL_Event event;
        bool have = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event);
        bool redraw = std::exchange(redraw_, false);
        while (have) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                if (close_ends_run || loop_) end_run();
                any_key_ = true;
            } else if (event.type == SDL_WINDOWEVENT) {
                redraw = true;
                if (event.window.event == SDL_WINDOWEVENT_MOVED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    placed();
            } else if (event.type == SDL_DROPFILE) {
                if (event.drop.file) dropped(event.drop.file);
                SDL_free(event.drop.file);
            } else if (event.type == SDL_MOUSEMOTION) {
                pointer_.moved(Clock::now());
            } else if (event.type == SDL_KEYDOWN) {
                typed += key_bytes(event.key);
            } else if (event.type == SDL_TEXTINPUT) {
                // Ctrl and Alt combinations were taken as keys already.
                if (!(SDL_GetModState() & (KMOD_CTRL | KMOD_LALT))) typed += text_bytes(event.text.text);
            }
            have = SDL_PollEvent(&event);
        }
        show_pointer(!pointer_.hidden(Clock::now(), fullscreen()));
        if (changed_ && remember_ && Clock::now() - changed_at_ >= REMEMBER_DELAY) {
            remember_(choices());
            changed_ = false;
        }
        if (x_watch_.lost()) lose("the connection to the X server " + x_watch_.name() + " was lost");
        HostKeys host = take_host_keys(typed);
        if (host.leave) {
            end_run();
            any_key_ = true;
        }
        if (host.pauses % 2) paused_ = !paused_;
        for (int i = 0; i < host.screenshots; ++i) take_screenshot(view);
        redraw = redraw || std::exchange(redraw_, false);
        if (redraw) present(view);
        return typed;
    }

    std::string key_bytes(const SDL_KeyboardEvent& key) {
        SDL_Keycode code = key.keysym.sym;
        Modifiers modifiers{(key.keysym.mod & KMOD_SHIFT) != 0, (key.keysym.mod & KMOD_CTRL) != 0,
                            (key.keysym.mod & KMOD_LALT) != 0};
        if (code == SDLK_F11 || ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && modifiers.alt)) {
            if (!key.repeat) {
                toggle_fullscreen();
                changed();
            }
            return {};
        }
        if (code == SDLK_F10) {
            if (!key.repeat) {
                filter_ = next_scale_filter(filter_);
                changed();
                redraw_ = true;
            }
            return {};
        }
        // A held key repeating does not count as a new press, nor does a
        // host key held down act again.
        if (key.repeat && (code == SDLK_F12 || code == SDLK_PAUSE || code == SDLK_PRINTSCREEN)) return {};
        // A host key (F12 and its Shift and Ctrl chords, Pause, Print
        // Screen) is no key for the program: it neither answers a key wait
        // nor ends the screen kept up at the end. Ctrl+Pause is Break.
        bool host_key = (code == SDLK_F12 && !modifiers.alt) || (code == SDLK_PAUSE && !modifiers.ctrl) ||
                        code == SDLK_PRINTSCREEN;
        if (!is_modifier(code) && !key.repeat && !host_key) any_key_ = true;
        if (code == SDLK_PAUSE && modifiers.ctrl) return std::string(1, BREAK_BYTE);
        // The PC's own Pause and Print Screen keys never reach a program's
        // key read either: here they are the host keys of their names.
        if (code == SDLK_PAUSE) return special_key_bytes(SpecialKey::f12, {true, false, false});
        if (code == SDLK_PRINTSCREEN) return special_key_bytes(SpecialKey::f12, {false, true, false});
        for (const SpecialKeyName& name : SPECIAL_KEYS)
            if (name.key == code) return special_key_bytes(name.special, modifiers);
        switch (code) {
            case SDLK_RETURN: case SDLK_KP_ENTER: return edit_key_bytes(EditKey::enter, modifiers);
            case SDLK_ESCAPE: return edit_key_bytes(EditKey::escape, modifiers);
            case SDLK_BACKSPACE: return edit_key_bytes(EditKey::backspace, modifiers);
            case SDLK_TAB: return edit_key_bytes(EditKey::tab, modifiers);
            default: break;
        }
        // Keycodes of ordinary keys are their unshifted ASCII characters.
        if (code > 0 && code < 0x7F) return chord_bytes(char(code), modifiers);
        return {};  // printable keys arrive as text input
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // 640 x 480 (mode 72h) and 720 x 400 (the text screen), nearest then
    // smoothed
    std::array<SDL_Texture*, 4> textures_;
    SDL_Texture* shown_texture_ = nullptr;
    std::string what_, title_;
    bool loop_;
    ScaleFilter filter_;
    bool redraw_ = false;  // a key changed how the picture is drawn
    std::vector<FramePixel> native_;  // the screen at the adapter's own size
    uint64_t shown_changes_ = ~uint64_t(0);
    uint8_t shown_mode_ = 0xFF;
    Clock::time_point last_present_{};
    uint64_t presented_ = 0;
    bool any_key_ = false;
    bool paused_ = false;
    bool covering_ = false;  // fullscreen of our own, without a window manager
    bool maximised_ = false;  // before fullscreen
    IdlePointer pointer_;
    bool pointer_shown_ = true;
    std::string screenshot_folder_;
    std::function<void(const WindowChoices&)> remember_;
    std::function<std::string(const std::string&, const std::string&)> use_pictures_;
    DroppedPictures pictures_;
    std::optional<WindowPlace> place_;  // out of fullscreen, once it was told
    bool changed_ = false;  // a choice not yet told to remember_
    Clock::time_point changed_at_{};
    SDL_Rect windowed_{};
    PaceMeter pace_;
    std::string note_;
    Clock::time_point note_until_{};
    XConnectionWatch x_watch_;
};

// The largest integer scale whose window, title bar included, fits the
// desktop's usable area; none when SDL cannot tell the area.
std::optional<int> fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return std::nullopt;
    int scale = 1;
    while (FRAME_WIDTH * (scale + 1) <= usable.w && FRAME_HEIGHT * (scale + 1) + 48 <= usable.h) ++scale;
    return scale;
}

// Whether the libraries may talk on standard error (QUARVEL_DEBUG=1).
bool debugging() {
    const char* value = std::getenv("QUARVEL_DEBUG");
    return value && *value && std::string(value) != "0";
}

// SDL and what it loads (libwayland, Mesa) write their own lines on
// standard error while video starts ("XDG_RUNTIME_DIR is invalid" where no
// Wayland is): those are no news to a user, whose messages come from
// quarvel. While one of these lives, standard error goes to /dev/null.
class LibraryChatterMuted {
public:
    LibraryChatterMuted() {
        if (debugging()) return;
        std::fflush(stderr);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~LibraryChatterMuted() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    LibraryChatterMuted(const LibraryChatterMuted&) = delete;
    LibraryChatterMuted& operator=(const LibraryChatterMuted&) = delete;

private:
    int saved_ = -1;
};

void drop_sdl_log(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

std::unique_ptr<Display> open_window(const DisplayOptions& options, std::string& error) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!window_possible() && !(asked && *asked)) {
        error = "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    if (debugging()) SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);
    else SDL_LogSetOutputFunction(drop_sdl_log, nullptr);
    std::optional<LibraryChatterMuted> muted(std::in_place);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // With no display SDL falls back on drivers that show nothing; those
    // count only when asked for by name (SDL_VIDEODRIVER, for benchmarks).
    std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
        SDL_Quit();
        error = "cannot open a window: SDL found no display to show it on";
        return nullptr;
    }
    std::optional<int> fitting = fitting_scale();
    int scale = options.scale > 0 ? options.scale : fitting.value_or(1);
    if (fitting && scale > *fitting) {
        SDL_Rect usable{};
        SDL_GetDisplayUsableBounds(0, &usable);
        muted.reset();
        std::fprintf(stderr, "quarvel: note: a window at --scale %d (%d x %d) does not fit the desktop (%d x %d); it opens at scale %d\n",
                     scale, FRAME_WIDTH * scale, FRAME_HEIGHT * scale, usable.w, usable.h, *fitting);
        muted.emplace();
        scale = *fitting;
    }
    // Where the settings say it was last, else centred at the scale.
    SDL_Rect place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), FRAME_WIDTH * scale, FRAME_HEIGHT * scale};
    if (options.place) place = {options.place->x, options.place->y, options.place->width, options.place->height};
    SDL_Window* window = SDL_CreateWindow(("quarvel: " + options.what).c_str(), place.x, place.y, place.w, place.h,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    // A texture's scaling is the hint's when it is made.
    auto streaming = [&](int width, int height, const char* scaling) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, scaling);
        return renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height)
                        : nullptr;
    };
    std::array<SDL_Texture*, 4> textures{
        streaming(FRAME_WIDTH, FRAME_HEIGHT, "nearest"), streaming(TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT, "nearest"),
        streaming(FRAME_WIDTH, FRAME_HEIGHT, "linear"), streaming(TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT, "linear")};
    if (std::find(textures.begin(), textures.end(), nullptr) != textures.end()) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        for (SDL_Texture* texture : textures)
            if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, FRAME_WIDTH / 4, FRAME_HEIGHT / 4);
    SDL_StartTextInput();
    return std::make_unique<Window>(window, renderer, textures, options);
}

}  // namespace host

extern "C" __attribute__((visibility("default"))) const host::PartHeader* quarvel_part_v1() {
    static const host::DisplayPart part{{host::PART_ABI, host::PartKind::window, QUARVEL_VERSION},
                                             host::open_window};
    return &part.header;
}
