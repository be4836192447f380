// The result type used across boundaries: a value, or a failure text.
#pragma once

#include <expected>
#include <string>

namespace qv {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace qv
