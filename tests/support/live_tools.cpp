// Child processes, Xvfb through Xlib, xdotool and tmux for the live tests.
#include "tests/support/live_tools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. merged_environment reads it, and Child points it
// at the merged list in the forked process alone, so the test's own environment stays as it is.
extern char** environ;

namespace live {

namespace {

// mkstemp creates the file as well as naming it, writing over the six X's in place, so the name
// stays taken after the descriptor is closed. Whoever calls this has to remove the file, as ~Child
// does with its two.
std::string temp_file(const char* kind) {
    std::string pattern = std::string("/tmp/quarvel-live-") + kind + "-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return pattern;
}

// The environment with additions ("NAME=value") put over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& additions) {
    // Keyed by name with the whole entry as the value, so an addition replaces an inherited
    // variable instead of standing beside it: "TERM=xterm-256color" goes under TERM and displaces
    // the old one. Among additions of the same name the last wins.
    std::map<std::string, std::string> values;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        values[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : additions) values[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> merged;
    for (auto& [name, entry] : values) merged.push_back(entry);
    return merged;
}

// An exit with 3 gives 3, a death by SIGKILL (9) gives 137. There is no case for a stopped child:
// waitpid reports one only when asked with WUNTRACED, and Child::wait does not ask, so a
// Throttle's stops do not look like an end.
int status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

bool have(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // Empty entries of PATH, which by convention mean the current directory, are passed over.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& directory)
    : out_path_(temp_file("out")), err_path_(temp_file("err")) {
    // All that allocates comes before the fork: in a process with several threads the forked child
    // could find the heap locked by a thread it does not have. The pointer lists point into env
    // and args, so neither may change once they are filled.
    std::vector<std::string> env = merged_environment(environment);
    std::vector<char*> env_pointers, arg_pointers;
    for (std::string& e : env) env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& a : args) arg_pointers.push_back(a.data());
    arg_pointers.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A session of its own: no terminal of the test's reaches it.
        setsid();
        int in = ::open("/dev/null", O_RDONLY);
        // No O_CREAT is needed, as temp_file has already made both files.
        int out = ::open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        int err = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The failures before the program runs keep the shell's numbers: 126 for a directory that
        // cannot be entered, 127 for a program that cannot be started. _exit skips the exit
        // handlers and the stdio buffers copied from the test, which would otherwise be flushed
        // twice.
        if (chdir(directory.c_str()) != 0) _exit(126);
        // Set before execvp, which looks the program up on the PATH it finds here; a PATH among
        // the additions therefore decides which program runs.
        environ = env_pointers.data();
        execvp(arg_pointers[0], arg_pointers.data());
        _exit(127);
    }
}

Child::~Child() {
    // Once status_ is set the process has been reaped and its number may belong to another, so it
    // must not be signalled. Otherwise SIGKILL ends even a stopped child, and the blocking waitpid
    // leaves no zombie.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int ignored;
        waitpid(pid_, &ignored, 0);
    }
    std::remove(out_path_.c_str());
    std::remove(err_path_.c_str());
}

// Polls without blocking and keeps the status, since a process can be reaped only once; later
// calls return the kept one. After a timeout the result is empty, the child runs on, and wait may
// be called again.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    eventually(
        [&] {
            int wait_status = 0;
            if (waitpid(pid_, &wait_status, WNOHANG) == pid_) status_ = status_of(wait_status);
            return status_.has_value();
        },
        timeout);
    return status_;
}

std::string Child::out() const { return read_text(out_path_); }
std::string Child::err() const { return read_text(err_path_); }

Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& directory, std::chrono::milliseconds timeout) {
    Child child(argv, environment, directory);
    Finished finished;
    // -1 cannot be mistaken for a real status, as status_of gives none below 0. The output is read
    // after the wait, to have all of it, and before child is destroyed, which deletes the files.
    finished.status = child.wait(timeout).value_or(-1);
    finished.out = child.out();
    finished.err = child.err();
    return finished;
}

Xvfb::Xvfb(const std::string& screen) {
    // Xvfb picks a free display itself and writes its number to the pipe
    // once it takes connections.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Only the reading end closes on exec. The writing end has to stay open in Xvfb, which is
    // given its number on the command line.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             screen + "x24", "-nolisten", "tcp", "-noreset"},
                    std::vector<std::string>{}, "/");
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    auto until = std::chrono::steady_clock::now() + 20s;
    // The number may come in pieces, so reading goes on until the newline. Each poll lasts at most
    // 200 ms, so that the deadline is looked at again.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (::poll(&ready, 1, 200) <= 0) continue;
        char buffer[32];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        // The test's copy of the writing end is closed by now, so a server that dies early shows
        // as end of file here and ends the loop at once instead of after 20 s.
        if (got <= 0) break;
        number.append(buffer, size_t(got));
    }
    ::close(fds[0]);
    // A throw from here on still destroys server_, and Child's destructor kills the server.
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start: " + server_->err());
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to Xvfb at " + name_);
    // A window can vanish between listing the root's children and asking
    // for its title (SDL makes and drops windows of its own): such a request
    // fails with BadWindow, which Xlib's default handler turns into an exit.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

void Xvfb::kill_server() {
    // Closed before the kill, because Xlib ends the whole process when a connection in use breaks.
    // The null pointer and the emptied server_ leave the destructor nothing to do.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (!server_) return;
    ::kill(server_->pid(), SIGKILL);
    server_->wait(5s);
    server_.reset();
}

// SIGTERM lets Xvfb remove its lock file and socket. If it has not ended in 5 s, Child's
// destructor kills it.
Xvfb::~Xvfb() {
    if (display_) XCloseDisplay(display_);
    if (server_) {
        ::kill(server_->pid(), SIGTERM);
        server_->wait(5s);
    }
}

std::string Xvfb::title(unsigned long window) {
    Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    // Success is also returned for a window without the property, with data left null, so both are
    // tested. The length of 1024 counts 32-bit units: up to 4,096 bytes of title.
    if (XGetWindowProperty(display_, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return text;
    }
    // Programs of Xlib's own (xterm) may name the window in WM_NAME only.
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) {
        text = name;
        XFree(name);
    }
    return text;
}

unsigned long Xvfb::find_window(const std::string& part) {
    XSync(display_, False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // Children are listed from the bottom of the stack to the top, so the lowest window that
    // matches wins. An empty part matches the first child, whatever its title.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (title(children[i]).find(part) != std::string::npos) {
            found = children[i];
            continue;
        }
        // Under a window manager the window is a child of its frame.
        Window frame_root, frame_parent, *inside = nullptr;
        unsigned int inside_count = 0;
        if (!XQueryTree(display_, children[i], &frame_root, &frame_parent, &inside, &inside_count)) continue;
        for (unsigned int k = 0; k < inside_count && !found; ++k)
            if (title(inside[k]).find(part) != std::string::npos) found = inside[k];
        if (inside) XFree(inside);
    }
    if (children) XFree(children);
    return found;
}

std::pair<int, int> Xvfb::size(unsigned long window) {
    // Zeroed first, so a window that has vanished gives 0 x 0.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
}

std::vector<uint8_t> Xvfb::grab(unsigned long window, int width, int height) {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // A rectangle that reaches outside the window or off the screen fails with BadMatch, which the
    // constructor's error handler passes over; the caller sees an empty result.
    if (!image) return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For example, 0x123456 gives the bytes 0x12, 0x34, 0x56.
            unsigned long p = XGetPixel(image, x, y);
            // A 24-bit TrueColor server: 8 bits a channel in these masks.
            rgb.push_back(uint8_t((p & image->red_mask) >> 16));
            rgb.push_back(uint8_t((p & image->green_mask) >> 8));
            rgb.push_back(uint8_t(p & image->blue_mask));
        }
    XDestroyImage(image);
    return rgb;
}

void Xvfb::close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 data is passed to Xlib as longs, whatever their size. The message is only a
    // request: close returns once it is sent, and the caller has to wait for the window to go.
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void Xvfb::resize(unsigned long window, int width, int height) {
    XMoveResizeWindow(display_, window, 0, 0, unsigned(width), unsigned(height));
    // Sends the request without waiting for it to be carried out, so the new size and the redrawn
    // picture come later.
    XFlush(display_);
}

// What the Throttle and its worker thread share; done is read and written under mutex. It lives on
// the heap, so the worker's plain pointer to it stays good until the join.
struct Throttle::Shared {
    pid_t child;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread worker;
};

// The child must not be reaped while the Throttle lives, as its process number is signalled until
// the worker ends.
Throttle::Throttle(pid_t child) : shared_(std::make_unique<Shared>()) {
    shared_->child = child;
    shared_->worker = std::thread([s = shared_.get()] {
        // Stopped 200 ms, more than the pacer's 100 ms of lag, in every 250.
        std::unique_lock lock(s->mutex);
        // The lock is held except inside the waits, which end early when done is set. SIGCONT
        // follows each stop before done is tested again, so the loop cannot end with the child
        // stopped.
        while (!s->done) {
            ::kill(s->child, SIGSTOP);
            s->wake.wait_for(lock, 200ms, [s] { return s->done; });
            ::kill(s->child, SIGCONT);
            if (!s->done) s->wake.wait_for(lock, 50ms, [s] { return s->done; });
        }
    });
}

Throttle::~Throttle() {
    {
        // Setting done under the lock keeps the notification from falling between the worker's
        // test of done and its going to sleep, where it would be lost.
        std::lock_guard lock(shared_->mutex);
        shared_->done = true;
    }
    shared_->wake.notify_all();
    shared_->worker.join();
}

int Xvfb::type(unsigned long window, const std::string& keys) {
    // A window just mapped may refuse the focus (BadMatch) for a moment; the
    // keys go only once it has it.
    int focused = -1;
    eventually([&] {
        focused = run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, {"DISPLAY=" + name_}, "/", 20s).status;
        return focused == 0;
    }, 10s);
    // xdotool key without a window types into whatever has the focus, so without it nothing is
    // sent and the failed status is returned.
    if (focused != 0) return focused;
    std::vector<std::string> command{"xdotool", "key"};
    std::istringstream names(keys);
    // "ctrl+c F1" becomes two arguments of one call, which keeps their order.
    for (std::string name; names >> name;) command.push_back(name);
    return run(command, {"DISPLAY=" + name_}, "/", 20s).status;
}

Tmux::Tmux(int columns, int rows, const std::string& command, const std::string& directory) : directory_(directory) {
    // Numbers the sockets tmux-0, tmux-1 and so on, so that several servers of one test program
    // can share a directory.
    static std::atomic<int> count{0};
    // The server's socket in the test's own folder, which goes with it
    // (tmux leaves a socket of its default folder behind).
    socket_ = directory_ + "/tmux-" + std::to_string(count++);
    // /dev/null as the configuration keeps a person's own settings out. The session starts
    // detached, so this command returns while the server runs on.
    auto result = run({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "run", "-x",
                       std::to_string(columns), "-y", std::to_string(rows), command},
                      {"TERM=xterm-256color"}, directory_, 20s);
    if (result.status != 0) throw std::runtime_error("tmux did not start: " + result.err);
}

Tmux::~Tmux() {
    // The status is not looked at: the server goes by itself when its command ends, and then there
    // is none to reach.
    run({"tmux", "-S", socket_, "kill-server"}, {}, directory_, 20s);
    std::filesystem::remove(socket_);
}

std::string Tmux::capture() { return run({"tmux", "-S", socket_, "capture-pane", "-p", "-t", "run"}, {}, directory_, 20s).out; }

std::string Tmux::format(const std::string& format) {
    std::string out = run({"tmux", "-S", socket_, "display-message", "-p", "-t", "run", format}, {}, directory_, 20s).out;
    // Takes off the one newline that display-message adds.
    if (out.ends_with('\n')) out.pop_back();
    return out;
}

// keys is a single argument, not split at spaces as in Xvfb::type: tmux takes it as one key's
// name, such as Enter, or else types its characters.
void Tmux::send_keys(const std::string& keys) {
    run({"tmux", "-S", socket_, "send-keys", "-t", "run", keys}, {}, directory_, 20s);
}

void Tmux::resize(int columns, int rows) {
    run({"tmux", "-S", socket_, "resize-window", "-t", "run", "-x", std::to_string(columns), "-y", std::to_string(rows)},
        {}, directory_, 20s);
}

// "keys 1b 5b 41" adds three bytes to keys; "paused 1500" adds the state paused at 1500 ns. A
// state without a number gets 0, and a byte that is not hexadecimal makes stoi throw.
StateLog read_state_log(const std::filesystem::path& file) {
    StateLog log;
    std::istringstream lines(read_text(file.string()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "keys") {
            for (std::string byte; words >> byte;) log.keys += char(std::stoi(byte, nullptr, 16));
        } else {
            uint64_t ns = 0;
            words >> ns;
            log.states.emplace_back(word, ns);
        }
    }
    return log;
}

std::vector<std::string> StateLog::state_names() const {
    std::vector<std::string> names;
    for (const auto& state : states) names.push_back(state.first);
    return names;
}

std::string hex(const std::string& bytes) {
    std::string text;
    // Just room for a space, two digits and the closing null. The cast to unsigned char keeps a
    // byte such as ff from being sign-extended to ffffffff.
    char pair[4];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : " ", unsigned(static_cast<unsigned char>(c)));
        text += pair;
    }
    return text;
}

}  // namespace live
