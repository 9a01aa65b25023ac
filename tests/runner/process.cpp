/*
 * Runs a program in a forked child whose output and errors go to two temporary files, waits for it
 * to end, then reads both files back and deletes them.
 */
#include "tests/runner/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/files.h"

namespace test {

namespace {

std::string slurp_and_remove(const std::string& path) {
    std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory) {
    // Writable arrays, since mkstemp puts the name it chose over the X's.
    char out_name[] = "/tmp/quarvel-out-XXXXXX";
    char err_name[] = "/tmp/quarvel-err-XXXXXX";
    int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");
    pid_t child = fork();
    if (child == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // _exit keeps the child from flushing stdio buffers copied from the parent; 126 means
        // chdir failed, 127 that execv did.
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    int wait_status = 0;
    // Waiting before reading works because a file, unlike a pipe, does not block a writer nobody
    // reads from.
    waitpid(child, &wait_status, 0);
    ProcessResult result;
    // A child killed by signal 11 gives 139.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = slurp_and_remove(out_name);
    result.err = slurp_and_remove(err_name);
    return result;
}

}  // namespace test
