// Parses one component's pattern string into the URL Pattern Standard's part list, and writes a
// part list back as the normalised pattern string.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::url_pattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // fixed text, or the regular expression of a Regexp part
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

using PartList = std::vector<Part>;

struct Options {
  std::string delimiter;  // "" or one ASCII code point
  std::string prefix;     // "" or one ASCII code point
  bool ignore_case = false;
};

Options default_options();
Options hostname_options();
Options pathname_options();

// Validates and encodes a piece of fixed text of the pattern.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encode);

std::string generate_pattern_string(const PartList& parts, const Options& options);

// The regular expression a segment wildcard stands for under `options`, e.g. "[^\/]+?".
std::string segment_wildcard_regexp(const Options& options);

// Backslash-escapes the pattern syntax characters of `input`.
std::string escape_pattern_string(std::string_view input);

}  // namespace qv::url_pattern
