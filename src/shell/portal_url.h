// The portal's address: the QUORVANE_PORTAL_URL environment variable when it holds an absolute
// URL, otherwise the maker's portal origin.
#pragma once

#include <string>

#include "base/url.h"

namespace qv {

inline constexpr char kPortalUrlVariable[] = "QUORVANE_PORTAL_URL";

struct PortalUrl {
  Url url;
  std::string text;  // the URL's serialisation, never the text it was parsed from
};

// Reads the environment afresh on every call; never fails.
PortalUrl resolve_portal_url();

// "https://" + the portal host + "/".
PortalUrl default_portal_url();

}  // namespace qv
