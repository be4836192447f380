#include "platform/app_user_model_id.h"

#include <string>

#include "base/text.h"

namespace qv::platform {

Result<void> check_app_user_model_id(std::string_view identifier) {
  const auto refuse = [identifier](std::string_view why) {
    return fail("the application identifier \"" + std::string(identifier) +
                "\" cannot be the Windows application user model ID: " + std::string(why));
  };
  if (!is_valid_utf8(identifier)) return refuse("it is not UTF-8 text");
  if (identifier.empty()) return refuse("it is empty");
  if (identifier.find(' ') != std::string_view::npos) return refuse("it contains a space");
  // Well-formed UTF-8: a lead byte starts each code point, and four-byte ones (beyond the BMP)
  // take two UTF-16 code units.
  std::size_t units = 0;
  for (const char c : identifier) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  if (units > kAppUserModelIdMaxLength) {
    return refuse("it is " + std::to_string(units) + " UTF-16 code units long, more than " +
                  std::to_string(kAppUserModelIdMaxLength));
  }
  return {};
}

}  // namespace qv::platform
