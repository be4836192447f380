// HTTP status codes' reason phrases, as the IANA registry names them (RFC 9110 and companions).
#pragma once

#include <optional>
#include <string_view>

namespace qv {

// The registered reason phrase ("Not Found" for 404), or "" for an unregistered code.
std::string_view http_reason_phrase(int status);

}  // namespace qv

namespace qv {

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n" gives "Not Found"): what
// follows the three-digit code and one blank, without the line end. Nothing for a line that is
// not a status line; "" when it carries no phrase (HTTP/2 lines never do).
std::optional<std::string_view> http_status_line_reason(std::string_view line);

struct HttpHeaderField {
  std::string_view name;
  std::string_view value;
};

// A header line ("Content-Type: text/plain\r\n") split at its first colon, name and value without
// the blanks and tabs around them and without the line end. Nothing for a line without a colon.
std::optional<HttpHeaderField> http_header_field(std::string_view line);

}  // namespace qv
