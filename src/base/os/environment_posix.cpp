/*
 * Looks the name up with getenv: an unset variable gives nullopt, while a set but empty one gives
 * an empty string.
 */
#include <cstdlib>
#include <string>

#include "base/environment.h"
#include "base/text.h"

namespace qv {

Result<std::optional<std::string>> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  if (!is_valid_utf8(value)) return fail("the value is not UTF-8");
  return std::string(value);
}

}  // namespace qv
