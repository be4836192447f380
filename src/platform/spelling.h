// The languages a text field is spell checked in: Russian, the portal's own, and English, which
// its users write in as well. One list for every backend; an engine that takes a list is given
// this one, an engine that checks by the system's languages is left to them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// As dictionaries are named on Linux (enchant, hunspell): language_REGION.
inline constexpr std::array<std::string_view, 2> kSpellingLanguages = {"ru_RU", "en_US"};

// Those of kSpellingLanguages the engine did not take, of the languages it reports checking in
// (`in_use`, in whatever spelling of the tag: "en-us" is en_US): their dictionaries are not
// installed, and a field is not checked in them. A language counts only with its own region, since
// a dictionary of another region would mark the other one's spellings wrong.
std::vector<std::string_view> spelling_languages_missing(const std::vector<std::string>& in_use);

}  // namespace qv::platform
