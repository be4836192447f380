/*
 * Converts between pattern strings and part lists. parse_pattern_string() tokenizes strictly and
 * runs PatternParser, which gathers plain text in pending_fixed_value_ and flushes it as one
 * encoded part before a wildcard, a group with a modifier, or the end. generate_pattern_string()
 * goes the other way and writes a normalised pattern, adding braces or escapes where the plain
 * form would be read back differently. Both directions rely on the same Options and on
 * segment_wildcard_regexp() yielding the same text.
 */
#include "base/url_pattern_parser.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "base/url_pattern_tokenizer.h"

namespace qv::url_pattern {
namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

// Puts a backslash before characters with a meaning in regular expressions, so a "/" delimiter
// becomes "\/".
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string_view modifier_text(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return {};
}

// Tells generated group names from written ones: add_part() numbers unnamed groups "0", "1" and so
// on.
bool starts_with_ascii_digit(std::string_view s) {
  return !s.empty() && s.front() >= '0' && s.front() <= '9';
}

// Keeps references to the options and the encoder, so both must outlive it. Single use, as run()
// moves parts_ out.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  Result<PartList> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        // Only the configured prefix stays attached to the group. With pathname options
        // "/books/:id" gives the text "/books" and a group with prefix "/", whereas in "/a:id" the
        // "a" joins the fixed text.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        if (auto added = maybe_add_part_from_pending(); !added) return fail(added.error());
        const Token* modifier = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, regexp_or_wildcard, {}, modifier); !added) {
          return fail(added.error());
        }
        continue;
      }
      const Token* fixed = char_token != nullptr ? char_token : try_consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_fixed_value_ += fixed->value;
        continue;
      }
      // Inside braces any text may be prefix or suffix, whatever the options say. Groups do not
      // nest: a second "{" is not text, so the Close test below fails.
      if (try_consume(TokenType::Open) != nullptr) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (try_consume(TokenType::Close) == nullptr) return fail("pattern group is not closed");
        const Token* modifier = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier);
            !added) {
          return fail(added.error());
        }
        continue;
      }
      // Only End is valid here, so a stray modifier or closing brace is an error. The flush
      // records text at the end of the pattern.
      if (auto added = maybe_add_part_from_pending(); !added) return fail(added.error());
      if (try_consume(TokenType::End) == nullptr) return fail("unexpected pattern syntax");
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer refers into tokens_, which is not changed after construction.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::OtherModifier)) return token;
    return try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    // After a name, "*" is a modifier and is left for try_consume_modifier(); only without a name
    // is it a wildcard. So "**" is one wildcard with the zero-or-more modifier.
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) return result;
      result += token->value;
    }
  }

  // Encodes the whole run of text in one call, so neighbouring characters reach the encoder
  // together and form a single part.
  Result<void> maybe_add_part_from_pending() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return fail(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back({PartType::FixedText, std::move(*encoded), Modifier::None, {}, {}, {}});
    return {};
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = Modifier::Optional;
      if (modifier_token->value == "*") modifier = Modifier::ZeroOrMore;
      if (modifier_token->value == "+") modifier = Modifier::OneOrMore;
    }
    // Braces around plain text without a modifier have no effect: "a{b}c" becomes the single text
    // "abc". The suffix is empty here, because consume_text() already took all the text as the
    // prefix.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::None) {
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto added = maybe_add_part_from_pending(); !added) return added;
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      // An empty group with a modifier, such as "{}?", adds no part.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return fail(encoded.error());
      parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
      return {};
    }
    std::string regexp_value;
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // Classified by text, so "(.*)" equals "*", and with pathname options "([^\/]+?)" is a segment
    // wildcard. This lets the output of generate_pattern_string() parse back to the same part
    // types.
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    if (!names_.insert(name).second) return fail("duplicate group name \"" + name + "\"");
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return fail(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return fail(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const Options& options_;
  const EncodingCallback& encode_;
  const std::string segment_wildcard_;
  PartList parts_;
  std::unordered_set<std::string> names_;
  // Text not yet turned into a part. It must be flushed before another part is added, or the order
  // would change.
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

Options default_options() {
  return {};
}
Options hostname_options() {
  return {".", "", false};
}
// With "/" as the prefix, a modifier covers the slash too: "/books/:id?" matches "/books" as well
// as "/books/1".
Options pathname_options() {
  return {"/", "/", false};
}

// A "/" delimiter gives "[^\/]+?", and an empty one gives "[^]+?".
std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return fail(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Regexp values are written as they stand, while fixed text, prefixes and suffixes are escaped.
// Each part's neighbours matter, because the text next to a group can change how it is read.
std::string generate_pattern_string(const PartList& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += '{';
      result += escape_pattern_string(part.value);
      result += '}';
      result += modifier_text(part.modifier);
      continue;
    }
    const bool custom_name = !starts_with_ascii_digit(part.name);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":id" would absorb what follows: text "x" would extend the name to "idx", and an
    // unnamed group, written as "*" or "(...)", would become its modifier or its expression. The
    // result is "{:id}x" instead.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = starts_with_ascii_digit(next->name);
      }
    }
    // With pathname options, text ending in "/" before a group without a prefix would lose that
    // slash to the group when read again, so "/{:id}" keeps its braces.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix.front()) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_pattern_string(part.prefix);
    if (custom_name) {
      result += ':';
      result += part.name;
    }
    if (part.type == PartType::Regexp) {
      result += '(';
      result += part.value;
      result += ')';
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += '(';
      result += segment_wildcard_regexp(options);
      result += ')';
    } else if (part.type == PartType::FullWildcard) {
      // Directly after a wildcard without a modifier, "*" would be read as that wildcard's
      // modifier, so two in a row are written "*(.*)". Text, an existing modifier, a brace or a
      // prefix in between makes the short form unambiguous.
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += '*';
      } else {
        result += '(';
        result += kFullWildcardRegexp;
        result += ')';
      }
    }
    // Separates the name from a suffix that could continue it, as in "{:id\x}".
    // escape_pattern_string() does not escape name characters, so the backslash is not doubled.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += '\\';
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += '}';
    result += modifier_text(part.modifier);
  }
  return result;
}

}  // namespace qv::url_pattern
