// Test helper: signatures made by the real minisign command-line tool, in a temporary directory
// removed at the end. Keys are generated per run (without a password); none is committed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "host_tools.h"

namespace qv::testing {

inline bool minisign_available() {
  return host_tool_available("minisign");
}

class MinisignCli {
 public:
  // A fresh directory with a new key pair; check ok() before use.
  MinisignCli() {
    dir_ = make_temporary_directory("qv-minisign-");
    if (dir_.empty()) return;
    ok_ = generate_key("key");
  }
  ~MinisignCli() {
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  MinisignCli(const MinisignCli&) = delete;
  MinisignCli& operator=(const MinisignCli&) = delete;

  bool ok() const { return ok_; }

  // Another key pair in the same directory; false on failure.
  bool generate_key(const std::string& name) {
    return run_host_tool({"minisign", "-G", "-f", "-W", "-p", path(name + ".pub"), "-s",
                          path(name + ".key")}) == 0;
  }

  // The public key file's text.
  std::string public_key(const std::string& name = "key") const {
    return read_text(path(name + ".pub"));
  }

  // The signature file's text for `data`, signed by key `name` in the default (prehashed) or the
  // legacy mode; nothing on failure.
  std::optional<std::string> sign(std::string_view data, std::string_view trusted_comment,
                                  bool legacy = false, const std::string& name = "key") {
    const std::string file = path("data-" + std::to_string(counter_++));
    write_bytes(file, data);
    std::vector<std::string> command = {"minisign", "-S"};
    if (legacy) command.emplace_back("-l");
    command.insert(command.end(), {"-s", path(name + ".key"), "-m", file, "-x", file + ".minisig",
                                   "-t", std::string(trusted_comment)});
    if (run_host_tool(command) != 0) return std::nullopt;
    return read_text(file + ".minisig");
  }

 private:
  // With forward slashes: the same text names the file for the host's minisign.
  std::string path(const std::string& name) const { return (dir_ / name).generic_string(); }

  std::filesystem::path dir_;
  bool ok_ = false;
  int counter_ = 0;
};

inline std::vector<unsigned char> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace qv::testing
