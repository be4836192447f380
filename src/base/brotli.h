// Brotli (RFC 7932) decompression of data whose decompressed size is known in advance, such
// as the built-in page files.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/result.h"

namespace qv {

// Succeeds only for one complete Brotli stream, with nothing after it, that decompresses to
// exactly `expected_size` bytes.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                      std::size_t expected_size);

}  // namespace qv
