/*
 * Compiles one component's pattern text into its canonical text and a matcher, both generated from
 * the same parsed parts.
 */
#include "base/url_pattern_component.h"

#include <algorithm>
#include <array>

namespace qv::url_pattern {

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return fail(parts.error());
  // Parsing accepts regular expression groups, so they are turned down here, before a Matcher is
  // built.
  if (std::ranges::any_of(*parts, [](const Part& p) { return p.type == PartType::Regexp; })) {
    return fail("regular expression groups are not supported in URL patterns: \"" +
                std::string(input) + "\"");
  }
  return Component{generate_pattern_string(*parts, options), Matcher(*parts, options)};
}

// Runs the compiled matcher on each special scheme, so "http{s}?" and "*" qualify and "data"
// doesn't.
bool matches_a_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                               "https", "ws",   "wss"};
  return std::ranges::any_of(
      kSpecial, [&protocol](std::string_view s) { return protocol.matcher.matches(s); });
}

}  // namespace qv::url_pattern
