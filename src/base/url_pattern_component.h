// One compiled component of a URL pattern: its normalised pattern text and its matcher.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url_pattern_matcher.h"
#include "base/url_pattern_parser.h"

namespace qv::url_pattern {

struct Component {
  std::string pattern;
  Matcher matcher;
};

// "Compile a component". Regular expression groups are refused, since matching them would need
// an ECMAScript regular expression engine.
Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const Options& options);

// Whether the protocol component matches any special scheme.
bool matches_a_special_scheme(const Component& protocol);

}  // namespace qv::url_pattern
