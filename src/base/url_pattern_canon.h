// The URL Pattern Standard's canonicalisation of component text (its "encoding callbacks") and
// its processing of a URLPatternInit, both for patterns and for inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url_pattern.h"

namespace qv::url_pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol = std::nullopt);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

// Pattern: the values are pattern text and only separators are stripped. Url: the values are
// URL components and are canonicalised.
enum class InitType { Pattern, Url };

// "Process a URLPatternInit". `defaults` supplies the starting value of each component (the
// standard's protocol ... hash arguments); its base_url is ignored.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults);

bool is_special_scheme_name(std::string_view scheme);

}  // namespace qv::url_pattern
