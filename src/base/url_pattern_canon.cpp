/*
 * Turns component text into the form a parsed URL would have, and merges a UrlPatternInit with its
 * base URL. Most canonicalisers pass the value through the URL parser, on a throwaway URL or one
 * component alone, and read the result back, so patterns and inputs end up spelled alike. The
 * pattern compiler uses them as callbacks on pieces of pattern text, which is why they accept
 * fragments and return empty text for empty input. process_init calls them itself only for URL
 * input; pattern values pass through it uncanonicalised, to be encoded when compiled.
 */
#include "base/url_pattern_canon.h"

#include "base/ascii.h"
#include "base/percent_encode.h"
#include "base/url_parser.h"
#include "base/url_pattern_parser.h"

namespace qv::url_pattern {
namespace {

// A fresh URL for the setters to work on. Its https scheme makes host and path follow the rules
// for special schemes. The literal is a valid absolute URL, so the result is dereferenced
// directly.
Url dummy_url() {
  return *Url::parse("https://dummy.invalid/");
}

// Text from a base URL is literal, so for a pattern its syntax characters are escaped: a base path
// "/a*b" becomes "/a\*b" and the star does not turn into a wildcard.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

// Decides whether a pathname stands alone or is joined to the base path. In pattern text an
// escaped or grouped slash, as in "\/x" or "{/x}?", also counts as absolute; in URL input only a
// plain leading "/" does.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

bool is_special_scheme_name(std::string_view scheme) {
  return Url::is_special_scheme(scheme);
}

// Lets the parser judge and lowercase the scheme by putting it in front of a fixed host: "HTTPS"
// comes back as "https". Empty text returns early, since "://dummy.invalid/" has no scheme and
// would fail to parse.
Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  const auto parsed = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return fail("invalid protocol \"" + std::string(value) + "\"");
  return parsed->scheme();
}

// Encoding can't fail here; the Result return type keeps the signature the same as that of the
// other callbacks.
Result<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

// Applies the host rules of a special scheme, so "Example.COM" becomes "example.com". Empty text
// returns first because a special URL can't take an empty host.
Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  if (!url.set_hostname(value)) return fail("invalid hostname \"" + std::string(value) + "\"");
  return url.hostname();
}

// Checks characters only, not the structure of an address, since a pattern may supply just a piece
// such as "[FE80::", which becomes "[fe80::". Dots are refused, so the form with an embedded IPv4
// address fails.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    result += ascii_lower(c);
  }
  return result;
}

// The scheme decides whether a default port disappears: "443" read for "https" gives empty text,
// while with no scheme it stays "443".
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  auto port = UrlParser::canonical_port(value, protocol);
  if (!port) return fail("invalid port \"" + std::string(value) + "\"");
  return std::move(*port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser would prepend "/" to a relative piece and could take a leading "." for a dot
  // segment, so a known "/-" goes in front and comes off again.
  const bool leading_slash = value.front() == '/';
  // For example "./a" is parsed as "/-./a", where "-." is no dot segment, and comes back as "./a".
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url = dummy_url();
  url.set_pathname(modified);
  std::string result = url.pathname();
  // Dot segments can consume the prefix: "a/../.." leaves just "/", so fewer than two characters
  // may remain to remove.
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

// For schemes with opaque paths: the text is encoded as one string, without resolving dot segments
// or adding a leading slash.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  return UrlParser::canonical_opaque_path(value);
}

// Expects the text without its leading "?"; process_init strips that first.
Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  return UrlParser::canonical_query(value);
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  return UrlParser::canonical_fragment(value);
}

// Works in two passes: the base URL fills components first, then the values in init overwrite
// them. The first error ends the call. Components that neither source sets keep their value from
// defaults, which may be unset.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  // The base URL is used up here, so the result never carries one.
  result.base_url.reset();

  std::optional<Url> base_url;
  if (init.base_url) {
    base_url = Url::parse(*init.base_url);
    if (!base_url) return fail("invalid base URL \"" + *init.base_url + "\"");
    const Url& base = *base_url;
    const bool has_protocol = init.protocol.has_value();
    const bool has_hostname = init.hostname.has_value();
    const bool has_port = init.port.has_value();
    const bool has_pathname = init.pathname.has_value();
    const bool has_search = init.search.has_value();
    // A component is inherited only if neither it nor an earlier one in the order protocol,
    // hostname, port, pathname, search, hash was given. With only pathname "/x" set, the protocol,
    // hostname and port come from the base, while search and hash keep their defaults.
    if (!has_protocol) result.protocol = process_base_url_string(base.scheme(), type);
    // Credentials are inherited for URL input only. A pattern leaves them unset, and build then
    // turns them into "*", so a base URL's user name doesn't narrow what matches.
    if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port &&
        !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!has_protocol && !has_hostname) {
      result.hostname = process_base_url_string(base.hostname(), type);
    }
    // Port text is digits or empty, so it needs no escaping.
    if (!has_protocol && !has_hostname && !has_port) result.port = base.port_text();
    if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
      result.pathname = process_base_url_string(base.pathname(), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
      result.search = process_base_url_string(base.query().value_or(""), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
      result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
  }

  // Stores a successful value in its target, or passes the error on without touching the target.
  const auto apply = [&](std::optional<std::string>& target,
                         const Result<std::string>& value) -> Result<void> {
    if (!value) return fail(value.error());
    target = *value;
    return {};
  };

  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    // Accepts both "https:" and "https"; one colon at most is removed.
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    auto value = type == InitType::Pattern ? Result<std::string>(std::string(stripped))
                                           : canonicalize_protocol(stripped);
    if (auto done = apply(result.protocol, value); !done) return fail(done.error());
  }
  if (init.username) {
    auto value = type == InitType::Pattern ? Result<std::string>(*init.username)
                                           : canonicalize_username(*init.username);
    if (auto done = apply(result.username, value); !done) return fail(done.error());
  }
  if (init.password) {
    auto value = type == InitType::Pattern ? Result<std::string>(*init.password)
                                           : canonicalize_password(*init.password);
    if (auto done = apply(result.password, value); !done) return fail(done.error());
  }
  if (init.hostname) {
    auto value = type == InitType::Pattern ? Result<std::string>(*init.hostname)
                                           : canonicalize_hostname(*init.hostname);
    if (auto done = apply(result.hostname, value); !done) return fail(done.error());
  }
  // Read only after the base URL and init.protocol have been applied, because the port and
  // pathname steps below depend on the final scheme.
  const std::string protocol = result.protocol.value_or("");
  if (init.port) {
    auto value = type == InitType::Pattern ? Result<std::string>(*init.port)
                                           : canonicalize_port(*init.port, protocol);
    if (auto done = apply(result.port, value); !done) return fail(done.error());
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname replaces what follows the last slash of the base path: "c" against
    // "/a/b" becomes "/a/c". An opaque base path has no segments to join to. Joining comes before
    // canonicalising, so for URL input "../c" gives "/a/../c" and then "/c".
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    Result<std::string> value = pathname;
    if (type != InitType::Pattern) {
      // An unknown scheme is treated like a special one, so the path still gets segment handling.
      value = protocol.empty() || is_special_scheme_name(protocol)
                  ? canonicalize_pathname(pathname)
                  : canonicalize_opaque_pathname(pathname);
    }
    if (auto done = apply(result.pathname, value); !done) return fail(done.error());
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    // Only one separator is removed; a second "?" belongs to the query. The hash step below treats
    // "#" the same way.
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    auto value = type == InitType::Pattern ? Result<std::string>(std::string(stripped))
                                           : canonicalize_search(stripped);
    if (auto done = apply(result.search, value); !done) return fail(done.error());
  }
  if (init.hash) {
    std::string_view stripped = *init.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    auto value = type == InitType::Pattern ? Result<std::string>(std::string(stripped))
                                           : canonicalize_hash(stripped);
    if (auto done = apply(result.hash, value); !done) return fail(done.error());
  }
  return result;
}

}  // namespace qv::url_pattern
