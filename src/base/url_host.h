// The URL Standard's host parser and the host serialisations it needs.
#pragma once

#include <optional>
#include <string_view>

#include "base/url.h"

namespace qv {

enum class HostSyntax { Special, Opaque };

// `input` is the raw, still percent-encoded host text of a URL (well-formed UTF-8).
// HostSyntax::Opaque is used for URLs whose scheme is not special.
std::optional<Host> parse_host(std::string_view input, HostSyntax syntax);

// Characters a host may never contain (C0 controls, "%" and DEL are forbidden in domains too).
bool is_forbidden_host_code_point(char c);

}  // namespace qv
