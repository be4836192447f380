// URL patterns after the URL Pattern Standard's component model: one pattern per component
// (protocol, username, password, hostname, port, pathname, search, hash), built from a
// URL-like pattern string, each component canonicalised with the URL parser.
// Supported pattern syntax: literal text and "*" wildcards.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/url.h"

namespace qv {

class UrlPattern {
 public:
  // Builds a pattern from a pattern string such as "https://portal.example/*", optionally
  // relative to a base URL. Fails with a reason for syntax this implementation does not support.
  static std::expected<UrlPattern, std::string> create(std::string_view pattern,
                                                       std::string_view base_url = {});

  bool test(const Url& url) const;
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
  std::string source_;
  // Representation is the implementation's own.
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace qv
