/*
 * Implements the operations of Url on top of UrlParser. Parsing yields a whole Url, the getters
 * build text from the stored parts, and the setters change one part, mostly by running the parser
 * on the object itself from a chosen state. Absent and empty are kept apart for the query and the
 * fragment: href writes the '?' of an empty query, while search returns nothing for it. A setter
 * returns false when it refuses the change or the parser does not report Done.
 */
#include "base/url.h"

#include "base/percent_encode.h"
#include "base/url_parser.h"

namespace qv {

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  return UrlParser::parse(input, base);
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  const auto parsed_base = UrlParser::parse(base, nullptr);
  // A base that does not parse fails the whole call, even when the input is absolute.
  if (!parsed_base) return std::nullopt;
  return UrlParser::parse(input, &*parsed_base);
}

std::optional<std::uint16_t> Url::default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// An opaque path is one string in the first entry. Otherwise each segment gets a leading slash, so
// no segments give "" and a single empty one gives "/".
std::string Url::path() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_.front();
  std::string out;
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host_->text;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  }
  // Without this a path starting with an empty segment would read back as a host.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_.front().empty()) out += "/.";
  out += path();
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (!exclude_fragment && fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  // A blob URL takes the origin of the URL held in its path, but just for http and https, which
  // also limits the recursion to one step.
  if (scheme_ == "blob") {
    const auto inner = parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme_ == "file" || !host_) return "null";
  std::string out = scheme_ + "://" + host_->text;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host_port() const {
  if (!host_) return {};
  if (!port_) return host_->text;
  return host_->text + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_ ? host_->text : std::string();
}

std::string Url::port_text() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

// Credentials and a port need a non-empty host to attach to; the setters for username, password
// and port ask here first.
bool Url::cannot_have_credentials_or_port() const {
  return !host_ || host_->kind == HostKind::Empty || scheme_ == "file";
}

// Parses into a separate object, so on failure the current URL stays as it was.
bool Url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  input += ':';
  return UrlParser::parse_with_override(*this, input, ParseState::SchemeStart) ==
         OverrideOutcome::Done;
}

bool Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  // '@', ':' and '/' become escapes, so the value cannot end the credentials early in href; '%' is
  // not in this set, so existing escapes stay.
  username_ = percent_encode(value, EncodeSet::Userinfo);
  return true;
}

bool Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  password_ = percent_encode(value, EncodeSet::Userinfo);
  return true;
}

bool Url::set_host(std::string_view value) {
  if (opaque_path_) return false;
  return UrlParser::parse_with_override(*this, value, ParseState::Host) == OverrideOutcome::Done;
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return false;
  return UrlParser::parse_with_override(*this, value, ParseState::Hostname) ==
         OverrideOutcome::Done;
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  if (value.empty()) {
    port_.reset();
    return true;
  }
  return UrlParser::parse_with_override(*this, value, ParseState::Port) == OverrideOutcome::Done;
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  path_.clear();
  return UrlParser::parse_with_override(*this, value, ParseState::PathStart) ==
         OverrideOutcome::Done;
}

bool Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    return true;
  }
  if (value.front() == '?') value.remove_prefix(1);
  query_ = std::string();
  return UrlParser::parse_with_override(*this, value, ParseState::Query) == OverrideOutcome::Done;
}

bool Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    return true;
  }
  if (value.front() == '#') value.remove_prefix(1);
  fragment_ = std::string();
  return UrlParser::parse_with_override(*this, value, ParseState::Fragment) ==
         OverrideOutcome::Done;
}

}  // namespace qv
