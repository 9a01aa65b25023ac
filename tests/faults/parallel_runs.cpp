/*
 * Worker threads draw job indices from one shared atomic counter and write each result into the
 * slot of that index, so the results come back in index order whatever order the jobs end in.
 * Meanwhile the calling thread polls one state record per worker, each under its own lock, to spot
 * a job past its limit. It joins the threads once every worker has counted itself finished.
 */
#include "tests/faults/parallel_runs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace faults {

namespace {

using Clock = std::chrono::steady_clock;

struct WorkerState {
    std::mutex lock;
    bool busy = false;
    size_t job = 0;
    Clock::time_point started;
};

}  // namespace

std::vector<std::string> run_in_parallel(size_t count, const std::function<std::string(size_t)>& job,
                                         const std::function<std::string(size_t)>& describe,
                                         std::chrono::seconds hang_limit) {
    std::vector<std::string> results(count);
    // hardware_concurrency may return 0 and count may be 0, so the outer max keeps one worker; 8
    // cores and 3 jobs give 3.
    size_t workers = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), count));
    std::vector<WorkerState> states(workers);
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished_workers{0};

    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // fetch_add gives each index to one worker only, so results[i] needs no lock.
            for (size_t i; (i = next.fetch_add(1)) < count;) {
                {
                    std::lock_guard<std::mutex> hold(states[w].lock);
                    states[w].busy = true;
                    states[w].job = i;
                    states[w].started = Clock::now();
                }
                // An exception that left the thread function would call std::terminate, so both
                // handlers turn it into that job's result.
                try {
                    results[i] = job(i);
                } catch (const std::exception& e) {
                    results[i] = std::string("threw ") + e.what();
                } catch (...) {
                    results[i] = "threw something that is not a std::exception";
                }
                std::lock_guard<std::mutex> hold(states[w].lock);
                states[w].busy = false;
            }
            ++finished_workers;
        });
    }

    // A hung run cannot be stopped from outside its thread: say which it is
    // and end the process, which ends the test as failed.
    while (finished_workers.load() < workers) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (WorkerState& s : states) {
            std::lock_guard<std::mutex> hold(s.lock);
            // The lock is held while the job is named, so the worker cannot put another index in
            // its place.
            if (s.busy && Clock::now() - s.started > hang_limit) {
                std::fprintf(stderr, "run %s has not ended after %lld s: it hangs\n", describe(s.job).c_str(),
                             static_cast<long long>(hang_limit.count()));
                std::fflush(stderr);
                std::abort();
            }
        }
    }
    for (std::thread& t : threads) t.join();
    return results;
}

}  // namespace faults
