// The hosts that stay inside the main window besides the portal: the sign-in provider's pages
// and a few video services.
#pragma once

#include "base/url.h"

namespace qv {

// An http or https URL at the sign-in provider (Yandex ID).
bool is_sign_in_host(const Url& url);

// A URL whose host belongs to YouTube, Rutube, VK or VK Video. The scheme is not looked at: the
// caller decides which schemes may reach a video host.
bool is_video_host(const Url& url);

}  // namespace qv
