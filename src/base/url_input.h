// Turns raw UTF-8 text into what the URL parser reads: well-formed UTF-8 without tab or newline.
#pragma once

#include <string>
#include <string_view>

namespace qv {

enum class TrimEnds { No, Yes };

// Replaces every ill-formed UTF-8 sequence with U+FFFD (one per maximal subpart, as the Encoding
// Standard's UTF-8 decoder does), removes ASCII tab, LF and CR, and with TrimEnds::Yes first
// strips leading and trailing C0 controls and spaces.
std::string prepare_url_input(std::string_view raw, TrimEnds trim);

// Only the U+FFFD repair, for bytes produced by percent-decoding.
std::string repair_utf8(std::string_view raw);

}  // namespace qv
