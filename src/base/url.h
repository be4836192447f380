// WHATWG URL Standard: parsing (with an optional base), the URL record, serialisation,
// origin, and the URL API's component getters and setters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class HostKind { Domain, IPv4, IPv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  std::string text;  // serialised: domain or opaque host as stored, IPv4 dotted, IPv6 "[...]"
  bool operator==(const Host&) const = default;
};

class Url {
 public:
  // The basic URL parser, without state override. Input is UTF-8; invalid UTF-8 sequences are
  // treated as U+FFFD. Returns nothing on failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // Default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
  static std::optional<std::uint16_t> default_port(std::string_view scheme);
  static bool is_special_scheme(std::string_view scheme);

  // The URL record.
  const std::string& scheme() const { return scheme_; }  // lower-case, without ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<Host>& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }  // explicit, non-default port
  bool has_opaque_path() const { return opaque_path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool is_special() const { return is_special_scheme(scheme_); }
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // Serialisations.
  std::string href(bool exclude_fragment = false) const;
  std::string path() const;    // URL path serialiser
  std::string origin() const;  // ASCII serialisation of the origin; "null" when opaque

  // URL API getters, named as the URL API (and web-platform-tests) names them.
  std::string protocol() const;   // scheme + ":"
  std::string host_port() const;  // the API's "host": host, plus ":" port when there is one
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const { return path(); }
  std::string search() const;  // "" when the query is null or empty, else "?" + query
  std::string hash() const;    // "" when the fragment is null or empty, else "#" + fragment

  // URL API setters (basic URL parser with state override). Each returns false when the value
  // was refused in whole or in part; the URL then holds what the URL API leaves in it, which is
  // usually the URL unchanged (but e.g. set_host("example.com:99999") still sets the host).
  bool set_href(std::string_view value);
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  bool set_search(std::string_view value);
  bool set_hash(std::string_view value);

  bool operator==(const Url& other) const { return href() == other.href(); }

 private:
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // segments; a single element when the path is opaque
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;

  bool cannot_have_credentials_or_port() const;

  friend class UrlParser;
};

// The host parser's domain-to-ASCII (UTS 46 via ICU, flags as the URL Standard sets them,
// beStrict false). Returns nothing on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace qv
