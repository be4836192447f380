// HTTP status codes' reason phrases, as the IANA registry names them (RFC 9110 and companions).
#pragma once

#include <string_view>

namespace qv {

// The registered reason phrase ("Not Found" for 404), or "" for an unregistered code.
std::string_view http_reason_phrase(int status);

}  // namespace qv
