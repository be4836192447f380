// Release step: checks a release folder the way the copies already installed will meet it, with
// the shell's own update code (the Updater of the update task: the request URL, the manifest's
// parser, the version decision, the platform choice, the download's signature and signed version,
// the installer kind), its network answered from the folder instead of the update server.
//
//   release-check --dir DIR --base-url URL --running VERSION
//
// DIR holds what is served under URL (the installers and updates/<target>-<arch>.json). For each
// installed kind (NSIS and MSI on Windows, the Debian package on Linux), a copy of VERSION with
// this build's updater key must be offered this build's version and must accept its installer.
// Prints one line per kind; exits 1 when any would not update.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "platform/http_client.h"
#include "shell/config.h"
#include "shell/update/updater.h"

namespace {

using namespace qv;

// The update server, as the folder's files: the URL below the base URL names the file.
class FolderServer final : public platform::HttpClient {
 public:
  FolderServer(std::filesystem::path dir, std::string base_url)
      : dir_(std::move(dir)), base_url_(std::move(base_url)) {
    while (base_url_.ends_with('/')) base_url_.pop_back();
  }

  Result<platform::HttpResponse> get(const platform::HttpRequest& request) override {
    const std::string prefix = base_url_ + "/";
    if (!request.url.starts_with(prefix)) {
      return fail(request.url + " is not under the release's base URL " + prefix);
    }
    const std::string relative = request.url.substr(prefix.size());
    platform::HttpResponse response;
    if (relative.empty() || relative.find("..") != std::string::npos ||
        relative.find_first_of("?#") != std::string::npos) {
      response.status = 404;
      response.reason = "Not Found";
      return response;
    }
    std::ifstream in(dir_ / relative, std::ios::binary);
    if (!in) {
      response.status = 404;
      response.reason = "Not Found";
      return response;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(dir_ / relative, error);
    if (error) return fail(request.url + ": " + error.message());
    if (size > request.max_body_bytes) {
      return fail(request.url + ": the body is over the limit of " +
                  std::to_string(request.max_body_bytes) + " bytes");
    }
    response.body.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(response.body.data()), static_cast<std::streamsize>(size));
    if (!in) return fail(request.url + ": cannot read " + (dir_ / relative).string());
    response.status = 200;
    response.reason = "OK";
    return response;
  }

 private:
  std::filesystem::path dir_;
  std::string base_url_;
};

struct Copy {
  const char* target;
  const char* kind;
  InstallerKind expected;
};

constexpr Copy kCopies[] = {
    {"windows", "nsis", InstallerKind::Nsis},
    {"windows", "msi", InstallerKind::Msi},
    {"linux", "deb", InstallerKind::Deb},
};

// Nothing when a copy of `running` installed by `copy.kind` would install this release.
std::optional<std::string> refusal(const platform::AppConfig& config, const Copy& copy,
                                   const std::string& running, const SemVer& running_version,
                                   const std::shared_ptr<FolderServer>& server) {
  UpdaterEnvironment environment{{running, running_version, copy.target, "x86_64", copy.kind},
                                 std::filesystem::path("/release-check"),
                                 std::filesystem::path("/release-check")};
  auto updater = Updater::create(config.updater, std::move(environment), server);
  if (!updater) return "init failed: " + updater.error();
  auto update = updater->check_for_update();
  if (!update) return "check failed: " + update.error();
  if (!*update) {
    return "no update offered: the release's manifest does not announce a version greater than " +
           running;
  }
  if ((*update)->version != config.semantic_version.to_string()) {
    return "the manifest announces " + (*update)->version + ", but the release's program is " +
           config.version;
  }
  auto installer = updater->download_update(**update);
  if (!installer) return "install failed: " + installer.error();
  if (installer->kind != copy.expected) {
    return std::string("install failed: the download is a ") +
           std::string(installer_kind_name(installer->kind)) + " installer, not " + copy.kind;
  }
  return std::nullopt;
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s --dir DIR --base-url URL --running VERSION\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, base_url, running;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--dir") {
      dir = argv[i + 1];
    } else if (option == "--base-url") {
      base_url = argv[i + 1];
    } else if (option == "--running") {
      running = argv[i + 1];
    } else {
      return usage(argv[0]);
    }
  }
  if (argc % 2 != 1 || dir.empty() || base_url.empty() || running.empty()) return usage(argv[0]);
  const auto running_version = SemVer::parse(running);
  if (!running_version) {
    std::fprintf(stderr, "%s: --running %s: %s\n", argv[0], running.c_str(),
                 running_version.error().c_str());
    return 2;
  }

  const platform::AppConfig config = load_shell_config(std::nullopt);
  const auto server = std::make_shared<FolderServer>(dir, base_url);
  int refused = 0;
  for (const Copy& copy : kCopies) {
    const auto why = refusal(config, copy, running, *running_version, server);
    if (why) {
      ++refused;
      std::printf("REFUSED %s-x86_64-%s: %s\n", copy.target, copy.kind, why->c_str());
    } else {
      std::printf("ok %s-x86_64-%s: a copy of %s is offered %s and accepts its installer\n",
                  copy.target, copy.kind, running.c_str(), config.version.c_str());
    }
  }
  std::fflush(stdout);
  return refused == 0 ? 0 : 1;
}
