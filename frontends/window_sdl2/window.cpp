// The window front end: a streaming texture of the 640 x 480 frame, drawn
// at the largest integer scale the window holds (SDL's logical size), with
// the keyboard turned into DOS's bytes.
#include "frontends/window_sdl2/window.h"

#include "frontends/parts.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>

#include "frontends/dos_keys.h"
#include "frontends/frame.h"
#include "pc/dos_services.h"

namespace frontends {

namespace {

using Clock = std::chrono::steady_clock;

// Frames are put up at most this often: the paced show ticks at 60 Hz,
// a faster one drops what the screen could not show anyway.
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(12);
// wait_for_key looks at ending() between slices, so it notices the run ending even when no event
// arrives.
constexpr int WAIT_SLICE_MS = 100;


struct SpecialKeyName {
    SDL_Keycode key;
    SpecialKey special;
};

// F11 is missing because key_bytes takes it for full screen before it searches this table.
constexpr SpecialKeyName SPECIAL_KEYS[] = {
    {SDLK_F1, SpecialKey::f1},       {SDLK_F2, SpecialKey::f2},         {SDLK_F3, SpecialKey::f3},
    {SDLK_F4, SpecialKey::f4},       {SDLK_F5, SpecialKey::f5},         {SDLK_F6, SpecialKey::f6},
    {SDLK_F7, SpecialKey::f7},       {SDLK_F8, SpecialKey::f8},         {SDLK_F9, SpecialKey::f9},
    {SDLK_F10, SpecialKey::f10},     {SDLK_F12, SpecialKey::f12},       {SDLK_UP, SpecialKey::up},
    {SDLK_DOWN, SpecialKey::down},   {SDLK_LEFT, SpecialKey::left},     {SDLK_RIGHT, SpecialKey::right},
    {SDLK_HOME, SpecialKey::home},   {SDLK_END, SpecialKey::end},       {SDLK_PAGEUP, SpecialKey::page_up},
    {SDLK_PAGEDOWN, SpecialKey::page_down}, {SDLK_INSERT, SpecialKey::insert}, {SDLK_DELETE, SpecialKey::del},
};

// The lock keys count too: pressing one of these alone must not end linger.
bool is_modifier(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
        case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default: return false;
    }
}

// Owns the three SDL objects and SDL's video side. Events come in through pump, which turns them
// into DOS bytes with the help of key_bytes; pictures go out through present. any_key_ carries a
// key press or a close from pump and key_bytes to linger, which throws the bytes themselves away.
class Window final : public Display {
public:
    Window(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, std::string what)
        : window_(window), renderer_(renderer), texture_(texture), what_(std::move(what)) {}

    ~Window() override {
        // Reverse order of creation: destroying the renderer frees its textures, so the texture
        // has to go first.
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    const char* name() const override { return "window"; }
    bool takes_keys() const override { return true; }

    // Events are handled on every tick, but a frame is drawn here only once the interval has
    // passed. Ticks 16.7 ms apart each draw; ticks 4 ms apart draw about every third time.
    std::string tick(const pc::ScreenView& view) override {
        set_title(view, "");
        std::string typed = pump(view, 0, true);
        if (Clock::now() - last_present_ >= PRESENT_INTERVAL) present(view);
        return typed;
    }

    void show(const pc::ScreenView& view) override { present(view); }

    std::string wait_for_key(const pc::ScreenView& view) override {
        // The title changes after the screen is up, so whoever watches the
        // title sees the screen the program waits on.
        present(view);
        set_title(view, " - press a key");
        for (;;) {
            std::string typed = pump(view, WAIT_SLICE_MS, true);
            if (!typed.empty() || ending()) return typed;
        }
    }

    void linger(const pc::ScreenView& view) override {
        present(view);
        set_title(view, " - the program has ended; press a key or close the window");
        // Cleared here because a key pressed during the run has left it set, which would end the
        // wait at once.
        any_key_ = false;
        while (!any_key_) pump(view, WAIT_SLICE_MS, false);
    }

    uint64_t frames_presented() const override { return presented_; }

private:
    void set_title(const pc::ScreenView& view, const char* state) {
        std::string title = "quarvel: " + what_ + ", " + describe_mode(view) + state;
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }

    void present(const pc::ScreenView& view) {
        // Composing is skipped while neither the change count nor the mode has moved; the texture
        // still holds the last picture. The drawing below is not skipped, since a redraw after a
        // resize needs it.
        if (view.changes != shown_changes_ || view.mode != shown_mode_) {
            void* pixels = nullptr;
            int pitch = 0;
            // If the lock fails, the shown_ values stay as they were, so the next call tries again
            // and this one draws the old texture.
            if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
                // SDL gives the pitch in bytes and compose_frame wants pixels: 2560 / 4 = 640. SDL
                // may make the rows longer than the picture, so FRAME_WIDTH would not do.
                compose_frame(view, static_cast<FramePixel*>(pixels), size_t(pitch) / sizeof(FramePixel));
                SDL_UnlockTexture(texture_);
                shown_changes_ = view.changes;
                shown_mode_ = view.mode;
            }
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        last_present_ = Clock::now();
        ++presented_;
    }

    void toggle_fullscreen() {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // Below 640 x 480 no integer scale fits; the picture is squeezed.
    void fit_scaling() {
        // The output size is in pixels, which on a high-density display can differ from the
        // window's size. At 600 x 480 the integer scale goes off and the picture shrinks to 600 /
        // 640 = 0.94.
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        SDL_RenderSetIntegerScale(renderer_, (w >= FRAME_WIDTH && h >= FRAME_HEIGHT) ? SDL_TRUE : SDL_FALSE);
    }

    // Handles the events there are, waiting up to wait_ms for the first;
    // returns the bytes typed. A close ends the run when close_ends_run.
    std::string pump(const pc::ScreenView& view, int wait_ms, bool close_ends_run) {
        std::string typed;
        SDL_Event event;
        bool have = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event);
        bool redraw = false;
        while (have) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                if (close_ends_run) end_run();
                any_key_ = true;
            } else if (event.type == SDL_WINDOWEVENT) {
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit_scaling();
                redraw = true;
            } else if (event.type == SDL_KEYDOWN) {
                typed += key_bytes(event.key);
            } else if (event.type == SDL_TEXTINPUT) {
                // Ctrl and Alt combinations were taken as keys already.
                if (!(SDL_GetModState() & (KMOD_CTRL | KMOD_LALT))) typed += text_bytes(event.text.text);
            }
            have = SDL_PollEvent(&event);
        }
        if (redraw) present(view);
        return typed;
    }

    std::string key_bytes(const SDL_KeyboardEvent& key) {
        SDL_Keycode code = key.keysym.sym;
        // Only the left Alt counts, here and in pump: the right one is AltGr on many layouts and
        // types characters.
        Modifiers modifiers{(key.keysym.mod & KMOD_SHIFT) != 0, (key.keysym.mod & KMOD_CTRL) != 0,
                            (key.keysym.mod & KMOD_LALT) != 0};
        // Returning before any_key_ is set lets linger go on through a change to full screen. A
        // held key toggles once, and DOS gets no byte for it.
        if (code == SDLK_F11 || ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && modifiers.alt)) {
            if (!key.repeat) toggle_fullscreen();
            return {};
        }
        // A held key repeating does not count as a new press.
        if (!is_modifier(code) && !key.repeat) any_key_ = true;
        if (code == SDLK_PAUSE && modifiers.ctrl) return std::string(1, BREAK_BYTE);
        for (const SpecialKeyName& name : SPECIAL_KEYS)
            if (name.key == code) return special_key_bytes(name.special, modifiers);
        // These must come before the ASCII test below: Enter 13, Escape 27, Backspace 8 and Tab 9
        // lie in its range and would go to chord_bytes.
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
    SDL_Texture* texture_;
    std::string what_, title_;
    uint64_t shown_changes_ = ~uint64_t(0);
    uint8_t shown_mode_ = 0xFF;
    Clock::time_point last_present_{};
    uint64_t presented_ = 0;
    bool any_key_ = false;
};

// The largest integer scale whose window fits the desktop's usable area.
int fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // The scale is never below 1, even on a smaller desktop. With 1920 x 1040 usable, 2 fits (1280
    // wide, 960 + 48 = 1008 high) and 3 does not (1440 + 48 = 1488 high), so the result is 2.
    int scale = 1;
    while (FRAME_WIDTH * (scale + 1) <= usable.w && FRAME_HEIGHT * (scale + 1) + 48 <= usable.h) ++scale;
    return scale;
}

}  // namespace

// Returns null with error set when a step fails, after undoing what was opened up to that point.
// On success the Window takes over the three objects and the closing of SDL.
std::unique_ptr<Display> open_window(const DisplayOptions& options, std::string& error) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!window_possible() && !(asked && *asked)) {
        error = "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    // SDL reads this hint when a texture is created, so it has to come before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    int scale = options.scale > 0 ? options.scale : fitting_scale();
    SDL_Window* window = SDL_CreateWindow(("quarvel: " + options.what).c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, FRAME_WIDTH * scale, FRAME_HEIGHT * scale,
                                          SDL_WINDOW_RESIZABLE);
    // Each step runs only if the one before worked, so a null texture stands for a failure of any
    // of the three.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                        FRAME_WIDTH, FRAME_HEIGHT)
                                    : nullptr;
    if (!texture) {
        // Read before the clean-up calls, which may replace SDL's message.
        error = std::string("cannot open a window: ") + SDL_GetError();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    SDL_RenderSetLogicalSize(renderer, FRAME_WIDTH, FRAME_HEIGHT);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_SetWindowMinimumSize(window, FRAME_WIDTH / 4, FRAME_HEIGHT / 4);
    SDL_StartTextInput();
    return std::make_unique<Window>(window, renderer, texture, options.what);
}

}  // namespace frontends

// C linkage keeps the symbol's name unmangled and default visibility exports it, so it can be
// looked up by name in a shared library. part is static, so the pointer returned stays valid after
// the call.
extern "C" __attribute__((visibility("default"))) const frontends::PartHeader* quarvel_part_v1() {
    static const frontends::DisplayPart part{{frontends::PART_ABI, frontends::PartKind::window, QUARVEL_VERSION},
                                             frontends::open_window};
    return &part.header;
}
