// Standard base64 (RFC 4648 alphabet with "=" padding), as used by the updater's key and
// signature texts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv {

std::string base64_encode(std::span<const unsigned char> bytes);
std::string base64_encode(std::string_view bytes);

// Refuses anything but a complete, canonically padded encoding: no white space, no line
// breaks, no characters outside the alphabet, no stray bits in the last group.
Result<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace qv
