/*
 * Finds the running program through /proc, edits the environment with setenv, and runs programs by
 * fork and exec with all three standard streams redirected.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_process.h"

namespace qv::testing {

std::filesystem::path own_executable_path() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  return (value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str())) == 0;
}

int run_program(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options) {
  std::vector<std::string> strings = {program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `strings`, so that vector must be complete before this loop; a later
  // insertion could move the texts.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string output = options.output.empty() ? "/dev/null" : options.output.string();

  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Only async-signal-safe calls would be strictly allowed here; the tests that use this start
    // no threads before it.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    // Opened after chdir, so a relative output path is resolved against options.directory.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set in the child only, leaving the parent's environment as it was. It must precede execvp,
    // which passes this environment on and searches its PATH.
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qv::testing
