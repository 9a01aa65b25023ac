// Running a program of the build as a user would, and collecting what it
// printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Runs program with arguments in directory, standard input closed.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory);

}  // namespace test
