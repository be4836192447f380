// Test helper: the running test program's own file and environment, and running another program to
// its end. One implementation per platform (test_process_posix.cpp, test_process_windows.cpp),
// chosen by the build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

// The file the running program was started from.
std::filesystem::path own_executable_path();

// Sets a variable of this process's environment, or removes it when `value` is nothing; false
// when the environment cannot hold the value. On Windows, whose environment is UTF-16, the value is
// read as UTF-8 that may encode unpaired surrogates (WTF-8), so those can be set; bytes that are
// not such text cannot, and an empty text removes the variable.
bool set_environment_variable(const std::string& name, const std::optional<std::string>& value);

struct RunOptions {
  // Added to this process's environment for the program.
  std::vector<std::pair<std::string, std::string>> environment;
  // Its working directory; empty: this process's.
  std::filesystem::path directory;
  // Where its standard output goes; empty: nowhere. Its input is empty, its errors are dropped.
  std::filesystem::path output;
};

// Runs `program` (a path, or a name looked up in PATH) with `args` and waits for it: its exit
// status, or -1 when it could not be started or did not end by exiting.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {});

}  // namespace qv::testing
