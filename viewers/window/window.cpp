// The window front end: a streaming texture of the screen at the size the
// adapter draws it (640 x 480, or 720 x 400 for the text screen), drawn
// into the largest 4:3 area the window holds by the scale filter chosen,
// with the keyboard turned into DOS's bytes.
#include "viewers/window/window.h"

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

#include "controls/dos_keys.h"
#include "frames/frame.h"
#include "controls/host_keys.h"
#include "frames/numbered_screenshot.h"
#include "controls/live_viewer.h"
#include "viewers/window/dropped_pictures.h"
#include "viewers/window/idle_pointer.h"
#include "viewers/window/picture_fit.h"
#include "viewers/window/window_keys.h"
#include "viewers/window/x_errors.h"
#include "pc/virtual_dos.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Frames are put up at most this often: the paced show ticks at 60 Hz,
// a faster one drops what the screen could not show anyway.
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(12);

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

// How long a note (a screenshot written) stays in the title.
constexpr auto NOTE_TIME = std::chrono::seconds(3);

// What the title says of each state the run is in.
const char* state_words(const LiveStatus& status) {
    switch (status.state) {
        case LiveState::key_wait: return " - press a key";
        case LiveState::paused: return " - paused; Pause or Shift+F12 goes on";
        case LiveState::stepping: return " - one tick on";
        case LiveState::ended:
            if (status.ending == LiveEnding::next_round) return " - the show again in a moment";
            if (status.ending == LiveEnding::break_key) return " - stopped with Ctrl+C; press a key or close the window";
            return " - the program has ended; press a key or close the window";
        default: return "";
    }
}

class Window final : public LiveViewer {
public:
    // textures: the picture's and the text screen's, nearest-neighbour
    // and smoothed.
    Window(SDL_Window* window, SDL_Renderer* renderer, const std::array<SDL_Texture*, 4>& textures,
           const ViewerOptions& options)
        : LiveViewer(traits(options)), window_(window), renderer_(renderer), textures_(textures),
          what_(options.what), filter_(options.filter), screenshot_folder_(options.screenshot_folder),
          remember_(options.remember), use_pictures_(options.use_pictures), x_watch_(window) {
        if (options.fullscreen) toggle_fullscreen();
    }

    ~Window() override {
        if (changed_ && remember_) remember_(choices());
        // Taking the window down asks the X server and waits for its
        // answers, which a lost one never gives: what SDL holds goes with
        // the process.
        if (x_watch_.lost()) return;
        drop_bad_window_errors();
        for (SDL_Texture* texture : textures_) SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    const char* name() const override { return "window"; }

private:
    static LiveTraits traits(const ViewerOptions& options) {
        LiveTraits traits;
        traits.loop = options.loop;
        return traits;
    }

    std::chrono::milliseconds present_interval(const pc::ScreenView&) const override { return PRESENT_INTERVAL; }

    // The text screen goes up from its own 720 x 400 dots, so that at any
    // size its strokes stay as crisp as the window's pixels allow. The
    // title changes after the screen is up, so whoever watches the title
    // sees the screen it speaks of.
    bool present_frame(const LiveFrame& frame, const pc::ScreenView& view, const LiveStatus& status) override {
        if (x_watch_.lost()) return false;  // nothing to put it on
        // Each filter its own textures: SDL 2.26's GL renderer loses track
        // of its state when a texture's scale mode is changed.
        SDL_Texture* texture =
            textures_[(frame.width == TEXT_FRAME_WIDTH ? 1 : 0) + (filter_ == ScaleFilter::smooth ? 2 : 0)];
        // Only the texture written last holds the frame before: another
        // one takes every row.
        int first = frame.first_changed, end = frame.end_changed;
        if (texture != written_) first = 0, end = frame.height;
        if (end > first) {
            SDL_Rect rows{0, first, frame.width, end - first};
            SDL_UpdateTexture(texture, &rows, frame.pixels + size_t(first) * size_t(frame.width),
                              frame.width * int(sizeof(FramePixel)));
            written_ = texture;
        }
        shown_ = texture;
        draw();
        set_title(view, status);
        return true;
    }

    void draw() {
        if (!shown_) return;
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        PictureRect fit = fit_picture(width, height, filter_ == ScaleFilter::sharp);
        SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, shown_, nullptr, &area);
        SDL_RenderPresent(renderer_);
    }

    void set_title(const pc::ScreenView& view, const LiveStatus& status) {
        std::string title = "quarvel: " + what_ + ", " + describe_mode(view) + filter_title(filter_) + state_words(status);
        if (!note_.empty() && Clock::now() < note_until_) title += " - " + note_;
        if (!pictures_.waiting().empty())
            title += " - " + file_leaf(pictures_.waiting()) + " dropped; drop the second picture";
        title += status.pace;
        title += std::string(" (") + HOST_KEYS_HINT + ")";
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }

    bool fullscreen() const {
        return covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    // A file dropped on the window: the second starts the show with both,
    // once this run has ended for it.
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
        redraw_ = true;  // the title says the first while it waits
        if (!failed) return;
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

    // The picture at 640 x 480, whatever the window's size, in the folder
    // the settings name.
    void screenshot(const pc::ScreenView& view) override {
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

    // Handles the events there are, waiting up to wait for the first.
    LiveInput take_input(std::chrono::milliseconds wait) override {
        LiveInput input;
        SDL_Event event;
        bool have = wait.count() > 0 ? SDL_WaitEventTimeout(&event, int(wait.count())) : SDL_PollEvent(&event);
        input.redraw = std::exchange(redraw_, false);
        while (have) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                input.closed = true;
            } else if (event.type == SDL_WINDOWEVENT) {
                input.redraw = true;
                if (event.window.event == SDL_WINDOWEVENT_MOVED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    placed();
            } else if (event.type == SDL_DROPFILE) {
                if (event.drop.file) dropped(event.drop.file);
                SDL_free(event.drop.file);
            } else if (event.type == SDL_MOUSEMOTION) {
                pointer_.moved(Clock::now());
            } else if (event.type == SDL_KEYDOWN) {
                input.keys += key_bytes(event.key, input.any_key);
                // Ctrl and Alt combinations are taken as keys: the text the
                // same press gives follows it, and is not typed again. The
                // modifiers are the press's own, not those held by the time
                // the events are read.
                chord_ = (event.key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
            } else if (event.type == SDL_TEXTINPUT) {
                if (!chord_) input.keys += text_bytes(event.text.text);
            }
            have = SDL_PollEvent(&event);
        }
        show_pointer(!pointer_.hidden(Clock::now(), fullscreen()));
        if (changed_ && remember_ && Clock::now() - changed_at_ >= REMEMBER_DELAY) {
            remember_(choices());
            changed_ = false;
        }
        if (x_watch_.lost()) lose("the connection to the X server " + x_watch_.name() + " was lost");
        input.redraw = input.redraw || std::exchange(redraw_, false);
        return input;
    }

    // The DOS bytes of a key; any_key set when it is a key for the program.
    std::string key_bytes(const SDL_KeyboardEvent& key, bool& any_key) {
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
        if (!is_modifier(code) && !key.repeat && !host_key) any_key = true;
        if (code == SDLK_PAUSE && modifiers.ctrl) return std::string(1, BREAK_BYTE);
        // The PC's own Pause and Print Screen keys never reach a program's
        // key read either: here they are the host keys of their names.
        if (code == SDLK_PAUSE) return special_key_bytes(SpecialKey::f12, {true, false, false});
        if (code == SDLK_PRINTSCREEN) return special_key_bytes(SpecialKey::f12, {false, true, false});
        return window_key_bytes(code, key.keysym.mod);
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // 640 x 480 (mode 72h) and 720 x 400 (the text screen), nearest then
    // smoothed
    std::array<SDL_Texture*, 4> textures_;
    SDL_Texture* shown_ = nullptr;    // the one on the screen
    SDL_Texture* written_ = nullptr;  // the one that holds the last frame
    std::string what_, title_;
    ScaleFilter filter_;
    bool redraw_ = false;  // a key or a drop changed how the picture is drawn
    bool chord_ = false;   // the last key pressed was a Ctrl or Alt chord
    bool covering_ = false;  // fullscreen of our own, without a window manager
    bool maximised_ = false;  // before fullscreen
    SDL_Rect windowed_{};
    IdlePointer pointer_;
    bool pointer_shown_ = true;
    std::string screenshot_folder_;
    std::function<void(const WindowChoices&)> remember_;
    std::function<std::string(const std::string&, const std::string&)> use_pictures_;
    DroppedPictures pictures_;
    std::optional<WindowPlace> place_;  // out of fullscreen, once it was told
    bool changed_ = false;  // a choice not yet told to remember_
    Clock::time_point changed_at_{};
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

std::unique_ptr<Viewer> open_window(const ViewerOptions& options, std::string& error) {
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
    static const host::ViewerPart part{{host::PART_ABI, host::PartKind::window, QUARVEL_VERSION},
                                             host::open_window};
    return &part.header;
}
