// URL patterns after the URL Pattern Standard's component model: one pattern per component
// (protocol, username, password, hostname, port, pathname, search, hash), built from a
// URL-like pattern string, each component canonicalised with the URL parser.
// Supported pattern syntax: everything the standard defines except regular expression groups
// such as ":id(\\d+)": literal text, "*" wildcards, named groups (":name"), "{...}" groups and
// the modifiers "?", "*" and "+". A pattern with a regular expression group is refused by
// create() with a reason. Matching answers yes or no; group values are not captured.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace qv {

// The standard's URLPatternInit: a pattern (or an input) given component by component.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

class UrlPattern {
 public:
  // Builds a pattern from a pattern string such as "https://portal.example/*", optionally
  // relative to a base URL (empty: none). Fails with a reason for a malformed pattern and for
  // syntax this implementation does not support.
  static std::expected<UrlPattern, std::string> create(std::string_view pattern,
                                                       std::string_view base_url = {});
  static std::expected<UrlPattern, std::string> create(std::string_view pattern,
                                                       std::optional<std::string_view> base_url,
                                                       UrlPatternOptions options);
  static std::expected<UrlPattern, std::string> create(const UrlPatternInit& init,
                                                       UrlPatternOptions options = {});

  // The shell's scope patterns (permission contexts), which are not plain URL patterns: in the
  // pattern string, a path that is missing, empty or "/" becomes "*", and a query or fragment
  // that is missing or empty becomes "*". So "https://host" and "https://host/" both admit
  // every page of that origin. Everything else is as create().
  static std::expected<UrlPattern, std::string> create_for_scope(std::string_view pattern,
                                                                 std::string_view base_url = {});

  bool test(const Url& url) const;
  // A URL string, parsed (against `base_url` unless empty); a string that does not parse
  // matches nothing.
  bool test(std::string_view url, std::string_view base_url = {}) const;
  // Component-wise input as the standard's test() takes a URLPatternInit; missing components
  // are empty, and each given one is canonicalised before matching.
  bool test(const UrlPatternInit& input) const;

  const std::string& source() const { return source_; }

  // The canonical pattern text of each component, as the URL Pattern API exposes them.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

 private:
  static std::expected<UrlPattern, std::string> build(const UrlPatternInit& init,
                                                      UrlPatternOptions options,
                                                      std::string source);
  static std::expected<UrlPattern, std::string> build_from_string(
      std::string_view pattern, std::optional<std::string_view> base_url, UrlPatternOptions options,
      bool scope_rule);

  std::string source_;
  // Representation is the implementation's own.
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace qv
