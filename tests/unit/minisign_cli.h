// Test helper: signatures made by the real minisign command-line tool, in a temporary directory
// removed at the end. Keys are generated per run (without a password); none is committed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"

namespace qv::testing {

inline bool minisign_available() {
  return std::system("minisign -v >/dev/null 2>&1") == 0;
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

// Single quotes for /bin/sh.
inline std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class MinisignCli {
 public:
  // A fresh directory with a new key pair; check ok() before use.
  MinisignCli() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-minisign-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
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
    const std::string command = "minisign -G -f -W -p " + shell_quote(path(name + ".pub")) +
                                " -s " + shell_quote(path(name + ".key")) +
                                " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The public key file's text.
  std::string public_key(const std::string& name = "key") const {
    return read_text(dir_ / (name + ".pub"));
  }

  // The signature file's text for `data`, signed by key `name` in the default (prehashed) or the
  // legacy mode; nothing on failure.
  std::optional<std::string> sign(std::string_view data, std::string_view trusted_comment,
                                  bool legacy = false, const std::string& name = "key") {
    const std::string file = path("data-" + std::to_string(counter_++));
    write_bytes(file, data);
    const std::string command = std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                                shell_quote(path(name + ".key")) + " -m " + shell_quote(file) +
                                " -x " + shell_quote(file + ".minisig") + " -t " +
                                shell_quote(trusted_comment) + " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return read_text(file + ".minisig");
  }

 private:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  bool ok_ = false;
  int counter_ = 0;
};

inline std::vector<unsigned char> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace qv::testing
