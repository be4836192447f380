/*
 * Compares what spelling_languages_missing returns for a list of languages in use with the wanted
 * tags that should be left, out of ru_RU and en_US. The comparison is between vectors, so the
 * order counts too: ru_RU comes before en_US whatever the order in use.
 */
#include "platform/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {
namespace {

TEST(SpellingLanguagesMissing, TheLanguagesTheEngineDidNotTake) {
  struct Case {
    const char* what;
    std::vector<std::string> in_use;
    std::vector<std::string_view> missing;
  };
  // Letter case and the choice of "-" or "_" make no difference, but the whole tag must match:
  // RU-ru serves for ru_RU, while ru and ru_RU_yo do not.
  const std::vector<Case> cases = {
      {"both taken", {"ru_RU", "en_US"}, {}},
      {"in another order, among others", {"de_DE", "en_US", "ru_RU"}, {}},
      {"no dictionaries at all", {}, {"ru_RU", "en_US"}},
      {"Russian only", {"ru_RU"}, {"en_US"}},
      {"tags spelt otherwise", {"RU-ru", "en-us"}, {}},
      {"another region is not the one wanted", {"en_GB", "ru_UA"}, {"ru_RU", "en_US"}},
      {"a language without its region is not it", {"ru", "en"}, {"ru_RU", "en_US"}},
      {"a longer tag is not it", {"ru_RU_yo", "en_US-large"}, {"ru_RU", "en_US"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spelling_languages_missing(c.in_use), c.missing) << c.what;
  }
}

}  // namespace
}  // namespace qv::platform
