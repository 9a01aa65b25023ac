// Preloaded into quarvel by the pace tests: each look for keys without
// waiting (the terminal's, once a tick) takes 50 ms first, so no host runs
// a tick of 1/60 s faster than that, however fast it is.
#include <dlfcn.h>
#include <poll.h>
#include <time.h>

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (timeout == 0) {
        struct timespec delay = {0, 50 * 1000 * 1000};
        nanosleep(&delay, nullptr);
    }
    return real(fds, count, timeout);
}
