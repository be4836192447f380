#include "platform/spelling.h"

#include <algorithm>
#include <cctype>

namespace qv::platform {
namespace {

bool same_tag(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    return c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::vector<std::string_view> spelling_languages_missing(const std::vector<std::string>& in_use) {
  std::vector<std::string_view> missing;
  for (std::string_view wanted : kSpellingLanguages) {
    const bool taken = std::any_of(in_use.begin(), in_use.end(),
                                   [&](const std::string& tag) { return same_tag(tag, wanted); });
    if (!taken) missing.push_back(wanted);
  }
  return missing;
}

}  // namespace qv::platform
