// Which documents a web view may load, and where, written as plain patterns over URLs so that the
// engine itself can enforce them before a request leaves (a navigation hook, by contrast, is asked
// per navigation and, on some engines, only once the request has gone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Documents of one origin, or of every subdomain of one host. A URL matches when its serialisation
// is: the scheme, "://", any user name and password followed by "@", the host, the port part, and
// then "/" (special schemes, whose serialisation always has a path) or, for other schemes, "/",
// "?", "#" or the end.
struct OriginPattern {
  enum class Hosts {
    kExactly,     // the host itself
    kSubdomains,  // any host ending in "." followed by `host`; not `host` itself
  };
  enum class Ports {
    kAny,        // any explicit port, or none
    kEffective,  // the URL's effective port (its explicit one, else the scheme's default) is `port`
  };

  std::string scheme;  // as the URL parser serialises it: lower-case
  std::string host;    // as the URL parser serialises it
  Hosts hosts = Hosts::kExactly;
  Ports ports = Ports::kEffective;
  // For kEffective; nothing for a scheme without a default port and a URL without a port.
  std::optional<std::uint16_t> port;

  bool operator==(const OriginPattern&) const = default;
};

struct DocumentRules {
  // The top-level document may only be one of these; the engine stops the load of any other
  // (redirects included) before its request leaves, and reports it as a failed load.
  std::vector<OriginPattern> top_level_origins;
  // "blob:" documents made by pages of these origins ("blob:" + origin + "/" + id).
  std::vector<OriginPattern> top_level_blob_creators;
  // Every document of these schemes ("about" for the blank page).
  std::vector<std::string> top_level_schemes;
  // Documents of these schemes never load inside a frame, whatever the document around it.
  std::vector<std::string> unframeable_schemes;

  bool operator==(const DocumentRules&) const = default;
};

// The rules read directly, for an engine that is asked per load rather than handed a rule list:
// exactly what content_rule_list(rules) admits, for `url` as the URL parser serialises it.
bool admits_top_level_document(const DocumentRules& rules, std::string_view url);
// Whether a frame may load `url`: not of a scheme no frame may load (in any letter case).
bool admits_frame_document(const DocumentRules& rules, std::string_view url);

}  // namespace qv::platform
