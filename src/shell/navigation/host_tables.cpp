#include "shell/navigation/host_tables.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace qv {
namespace {

// Entries are lower-case. A suffix keeps its leading dot, so a bare domain matches only its exact
// entry, and a host that merely ends in the same letters ("myoauth.yandex.ru") matches nothing.
constexpr std::array<std::string_view, 6> kSignInHosts = {
    "oauth.yandex.ru", "passport.yandex.ru", "login.yandex.ru",
    "id.yandex.ru",    "auth.yandex.ru",     "sso.passport.yandex.ru",
};
constexpr std::array<std::string_view, 2> kSignInSuffixes = {".oauth.yandex.ru",
                                                             ".passport.yandex.ru"};

constexpr std::array<std::string_view, 14> kVideoHosts = {
    // YouTube; the short-link domain deliberately has no suffix entry.
    "youtube.com",
    "www.youtube.com",
    "m.youtube.com",
    "youtu.be",
    "www.youtu.be",
    "youtube-nocookie.com",
    "www.youtube-nocookie.com",
    // Rutube
    "rutube.ru",
    "www.rutube.ru",
    // VK
    "vk.com",
    "www.vk.com",
    "m.vk.com",
    // VK Video
    "vkvideo.ru",
    "www.vkvideo.ru",
};
constexpr std::array<std::string_view, 5> kVideoSuffixes = {
    ".youtube.com", ".youtube-nocookie.com", ".rutube.ru", ".vk.com", ".vkvideo.ru",
};

bool host_in(const Url& url, HostTable table) {
  if (!url.host()) return false;
  const std::string host = ascii_lowercase(url.host()->text);
  return std::ranges::find(table.hosts, host) != table.hosts.end() ||
         std::ranges::any_of(table.suffixes, [&](std::string_view s) { return host.ends_with(s); });
}

}  // namespace

HostTable sign_in_host_table() {
  return {kSignInHosts, kSignInSuffixes};
}

HostTable video_host_table() {
  return {kVideoHosts, kVideoSuffixes};
}

bool is_sign_in_host(const Url& url) {
  if (url.scheme() != "http" && url.scheme() != "https") return false;
  return host_in(url, sign_in_host_table());
}

bool is_video_host(const Url& url) {
  return host_in(url, video_host_table());
}

}  // namespace qv
