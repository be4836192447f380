// The public key that update downloads must be signed with: the base64 of a minisign public-key
// file. Compiled into each program from its build's setting, in a source of its own, so that a
// program for testing can be linked with another key and nothing else changes.
#pragma once

#include <string_view>

namespace qv {

std::string_view updater_public_key();

}  // namespace qv
