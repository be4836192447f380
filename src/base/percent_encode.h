// Percent-encoding and -decoding with the URL Standard's encode sets.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Each set contains the one before it in this list (component contains userinfo, and so on),
// except that fragment and query are siblings on top of the C0 control set.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `utf8` to `out`, each byte in `set` written as "%XX". Every byte of a multi-byte UTF-8
// sequence is above U+007E and so always encoded.
void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set);
std::string percent_encode(std::string_view utf8, EncodeSet set);

// "%XX" with two hex digits becomes the byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace qv
