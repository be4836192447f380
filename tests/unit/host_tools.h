// Test helper: files shared with command-line tools the tests use as real peers (minisign, zip),
// and running those tools.
//
// A test program that cannot start them itself (the Windows build's, run under Wine) has the host
// run them: QV_TEST_HOST_TOOLS names the folder where host_tools.sh takes requests. Such a
// program makes its temporary directories there, so that both sides name the same files by the
// same paths.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_process.h"

namespace qv::testing {

inline std::optional<std::filesystem::path> host_tools_spool() {
  const char* spool = std::getenv("QV_TEST_HOST_TOOLS");
  if (spool == nullptr || *spool == '\0') return std::nullopt;
  return std::filesystem::path(spool);
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A name that test programs running at the same time do not both pick.
inline std::string unique_name(std::string_view stem) {
  std::random_device random;
  return std::string(stem) + std::to_string(random()) + "-" + std::to_string(random());
}

// A new directory for files the tools read or write, removed by the caller; empty on failure.
inline std::filesystem::path make_temporary_directory(std::string_view stem) {
  const auto spool = host_tools_spool();
  const auto base = spool ? *spool : std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto dir = base / unique_name(stem);
    std::error_code error;
    if (std::filesystem::create_directory(dir, error)) return dir;
  }
  return {};
}

// The request's fields, each ended by a NUL: working directory, output file, program, arguments.
// Written under another name and renamed, so the host never reads half of it; the answer is the
// tool's exit status.
inline int run_on_host(const std::filesystem::path& spool, const std::vector<std::string>& command,
                       const std::filesystem::path& directory,
                       const std::filesystem::path& output) {
  const std::string id = unique_name("request-");
  const auto part = spool / (id + ".part");
  {
    std::ofstream out(part, std::ios::binary);
    out << directory.generic_string() << '\0' << output.generic_string() << '\0';
    for (const std::string& field : command) out << field << '\0';
    if (!out) return -1;
  }
  std::error_code error;
  std::filesystem::rename(part, spool / (id + ".request"), error);
  if (error) return -1;

  // Only so that a host that is not serving fails the test rather than hanging it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  const auto status_file = spool / (id + ".status");
  while (!std::filesystem::exists(status_file)) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "host_tools.sh gave no answer in %s\n", spool.string().c_str());
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string status = read_text(status_file);
  std::filesystem::remove(status_file, error);
  return std::atoi(status.c_str());
}

// Runs a tool: command[0] is its name, the rest its arguments (file names in the form
// generic_string() gives). Its input is empty; its output goes to `output` or nowhere. Its exit
// status, or -1 when it could not be run.
inline int run_host_tool(const std::vector<std::string>& command,
                         const std::filesystem::path& directory = {},
                         const std::filesystem::path& output = {}) {
  if (const auto spool = host_tools_spool()) return run_on_host(*spool, command, directory, output);
  RunOptions options;
  options.directory = directory;
  options.output = output;
  return run_program(command.front(), {command.begin() + 1, command.end()}, options);
}

// Whether the tool can be run (tools answer "-v" with their version).
inline bool host_tool_available(const std::string& name) {
  return host_tools_spool().has_value() || run_program(name, {"-v"}) == 0;
}

}  // namespace qv::testing
