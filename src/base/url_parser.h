// The URL Standard's basic URL parser: a state machine over the prepared UTF-8 input, either
// building a new URL or, with a state override, changing one component of an existing URL.
#pragma once

#include <optional>
#include <string_view>

#include "base/url.h"

namespace qv {

enum class ParseState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// How a run with a state override ended: the standard's plain "return" in its refusal branches
// is told apart from "return failure" only so that setters can report it.
enum class OverrideOutcome { Done, Refused, Failure };

class UrlParser {
 public:
  static std::optional<Url> parse(std::string_view input, const Url* base);
  static OverrideOutcome parse_with_override(Url& url, std::string_view input, ParseState state);

  // Canonicalisation of one component on a dummy URL, the way the URL Pattern Standard
  // canonicalises pattern text. The port is read as a port of `scheme` (of no scheme if none).
  static std::optional<std::string> canonical_port(std::string_view value,
                                                   std::optional<std::string_view> scheme);
  static std::string canonical_opaque_path(std::string_view value);
  static std::string canonical_query(std::string_view value);
  static std::string canonical_fragment(std::string_view value);

 private:
  class Machine;
};

}  // namespace qv
