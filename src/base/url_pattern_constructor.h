// The URL Pattern Standard's constructor string parser: splits a URL-like pattern string such
// as "https://*.example.com/app/*" into its component patterns.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url_pattern.h"

namespace qv::url_pattern {

// `input` must be well-formed UTF-8. Components the string does not mention stay unset.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace qv::url_pattern
