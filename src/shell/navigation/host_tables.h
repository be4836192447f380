// The hosts that stay inside the main window besides the portal: the sign-in provider's pages
// and a few video services.
#pragma once

#include <span>
#include <string_view>

#include "base/url.h"

namespace qv {

// Lower-case host names, and suffixes that keep their leading dot (any host ending in one).
struct HostTable {
  std::span<const std::string_view> hosts;
  std::span<const std::string_view> suffixes;
};

HostTable sign_in_host_table();
HostTable video_host_table();

// An http or https URL at the sign-in provider (Yandex ID).
bool is_sign_in_host(const Url& url);

// A URL whose host belongs to YouTube, Rutube, VK or VK Video. The scheme is not looked at: the
// caller decides which schemes may reach a video host.
bool is_video_host(const Url& url);

}  // namespace qv
