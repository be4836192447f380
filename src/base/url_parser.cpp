/*
 * Parses URL text with a state machine that reads prepared input byte by byte and writes straight
 * into a Url record. run() calls the current state's method, then advances the pointer; a method
 * that wants the next state to see the same byte steps back first. Unfinished text gathers in
 * buffer_, which the states share and hand on empty, except for a drive letter passed from
 * file_host() to path(). A plain parse fills a new record, with a base if given, while a state
 * override starts in a chosen state on an existing record. The canonical helpers run overrides on
 * a dummy URL.
 */
#include "base/url_parser.h"

#include <cstddef>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/percent_encode.h"
#include "base/url_host.h"
#include "base/url_input.h"

namespace qv {
namespace {

// at() widens bytes through unsigned char to 0..255, so neither NUL nor 0xFF can be mistaken for
// the end.
constexpr int kEof = -1;

// Code points here are ints (kEof included); only ASCII ones can be in a class.
bool is_ascii_alpha(int c) {
  return c >= 0 && c < 0x80 && qv::is_ascii_alpha(static_cast<char>(c));
}
bool is_ascii_digit(int c) {
  return c >= 0 && c < 0x80 && qv::is_ascii_digit(static_cast<char>(c));
}

// Accepts "C|" as well as "C:"; path() rewrites the first form to the second.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// The byte after the letter pair matters: "C:" and "C:/x" match, while "C:x" is an ordinary
// segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}
// Escaped dots are not decoded in a path, so each mix of "." and "%2e" has to be recognised as it
// was written.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

}  // namespace

// Good for one run, as the pointer and the flags are not reset. The record and the base are held
// by reference and pointer and must outlive it; the input is owned and const, so views into it
// stay valid.
class UrlParser::Machine {
 public:
  Machine(Url& url, std::string input, const Url* base, std::optional<ParseState> state_override)
      : url_(url),
        input_(std::move(input)),
        base_(base),
        override_(state_override),
        state_(state_override.value_or(ParseState::SchemeStart)),
        special_(url.is_special()) {}

  // The end of input is a step of its own: the state sees kEof, which is where buffered text is
  // flushed, and only then does the run finish. A state that steps back at the end puts pointer_
  // below size(), so the loop goes on in the new state. Empty input thus goes from 0 to -1 and
  // back to 0 on its way to no_scheme().
  OverrideOutcome run() {
    while (true) {
      const Step step = run_state();
      if (step == Step::Return) return OverrideOutcome::Done;
      if (step == Step::Refuse) return OverrideOutcome::Refused;
      if (step == Step::Fail) return OverrideOutcome::Failure;
      if (pointer_ >= size()) return OverrideOutcome::Done;
      ++pointer_;
    }
  }

 private:
  // Refuse comes only from scheme(), for a scheme change that is not allowed; Fail is for input
  // that does not parse.
  enum class Step { Continue, Return, Refuse, Fail };

  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                                : kEof;
  }
  int c() const { return at(pointer_); }
  // The input after the current code point.
  std::string_view remaining() const {
    const std::ptrdiff_t start = pointer_ + 1;
    if (start >= size()) return {};
    return std::string_view(input_).substr(static_cast<std::size_t>(start));
  }
  std::string_view from_pointer() const {
    if (pointer_ >= size()) return {};
    return std::string_view(input_).substr(static_cast<std::size_t>(pointer_));
  }
  // Asked at almost every code point, so kept rather than recomputed from the scheme.
  bool special() const { return special_; }
  // Scheme changes during a run must go through here. Otherwise special_ goes stale, and
  // backslashes, empty hosts and the query encoding follow the wrong rules.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = Url::is_special_scheme(url_.scheme_);
  }
  bool is_special_backslash() const { return special() && c() == '\\'; }
  bool at_end_of_authority() const {
    const int ch = c();
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || is_special_backslash();
  }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  void start_query() {
    // query() writes through the optional, so it must hold a string before the state changes.
    url_.query_ = std::string();
    state_ = ParseState::Query;
  }
  void start_fragment() {
    url_.fragment_ = std::string();
    state_ = ParseState::Fragment;
  }

  Step run_state() {
    switch (state_) {
      case ParseState::SchemeStart:
        return scheme_start();
      case ParseState::Scheme:
        return scheme();
      case ParseState::NoScheme:
        return no_scheme();
      case ParseState::SpecialRelativeOrAuthority:
        return special_relative_or_authority();
      case ParseState::PathOrAuthority:
        return path_or_authority();
      case ParseState::Relative:
        return relative();
      case ParseState::RelativeSlash:
        return relative_slash();
      case ParseState::SpecialAuthoritySlashes:
        return special_authority_slashes();
      case ParseState::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes();
      case ParseState::Authority:
        return authority();
      case ParseState::Host:
      // Both share host(), which tells them apart by override_: a port after the host fails for
      // Hostname.
      case ParseState::Hostname:
        return host();
      case ParseState::Port:
        return port();
      case ParseState::File:
        return file();
      case ParseState::FileSlash:
        return file_slash();
      case ParseState::FileHost:
        return file_host();
      case ParseState::PathStart:
        return path_start();
      case ParseState::Path:
        return path();
      case ParseState::OpaquePath:
        return opaque_path();
      case ParseState::Query:
        return query();
      case ParseState::Fragment:
        return fragment();
    }
    return Step::Fail;
  }

  Step scheme_start() {
    if (is_ascii_alpha(c())) {
      buffer_ += ascii_lower(static_cast<char>(c()));
      state_ = ParseState::Scheme;
    } else if (!override_) {
      state_ = ParseState::NoScheme;
      --pointer_;
    } else {
      return Step::Fail;
    }
    return Step::Continue;
  }

  Step scheme() {
    const int ch = c();
    if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
      buffer_ += ascii_lower(static_cast<char>(ch));
      return Step::Continue;
    }
    if (ch == ':') {
      if (override_) {
        // A scheme may not cross between special and non-special, "file" may not take over
        // credentials or a port, and a file URL with an empty host may not leave "file". The
        // checks precede set_scheme(), so a refusal leaves the record as it was.
        const bool buffer_special = Url::is_special_scheme(buffer_);
        if (special() != buffer_special) return Step::Refuse;
        if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") return Step::Refuse;
        if (url_.scheme_ == "file" && url_.host_ && url_.host_->kind == HostKind::Empty) {
          return Step::Refuse;
        }
      }
      set_scheme(std::move(buffer_));
      buffer_.clear();
      if (override_) {
        // A port can become the default through the new scheme: port 80 is explicit under "https"
        // but is dropped on a change to "http".
        if (url_.port_ && url_.port_ == Url::default_port(url_.scheme_)) url_.port_.reset();
        return Step::Return;
      }
      if (url_.scheme_ == "file") {
        state_ = ParseState::File;
      } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
        state_ = ParseState::SpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = ParseState::SpecialAuthoritySlashes;
      } else if (remaining().starts_with('/')) {
        state_ = ParseState::PathOrAuthority;
        ++pointer_;
      } else {
        // An opaque path lives in path_[0], to which opaque_path() appends.
        url_.path_.assign(1, std::string());
        url_.opaque_path_ = true;
        state_ = ParseState::OpaquePath;
      }
      return Step::Continue;
    }
    if (!override_) {
      buffer_.clear();
      state_ = ParseState::NoScheme;
      // Start over from the first byte, as run() adds one. For "a/b" the "a" was gathered as a
      // scheme until the slash showed there is none.
      pointer_ = -1;
      return Step::Continue;
    }
    return Step::Fail;
  }

  Step no_scheme() {
    // An opaque path has no segments to resolve against, so such a base accepts only a fragment;
    // "#x" then keeps the base's path and query.
    if (base_ == nullptr || (base_->opaque_path_ && c() != '#')) return Step::Fail;
    if (base_->opaque_path_ && c() == '#') {
      set_scheme(base_->scheme_);
      url_.path_ = base_->path_;
      url_.opaque_path_ = true;
      url_.query_ = base_->query_;
      start_fragment();
    } else if (base_->scheme_ != "file") {
      state_ = ParseState::Relative;
      --pointer_;
    } else {
      state_ = ParseState::File;
      --pointer_;
    }
    return Step::Continue;
  }

  Step special_relative_or_authority() {
    if (c() == '/' && remaining().starts_with('/')) {
      state_ = ParseState::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = ParseState::Relative;
      --pointer_;
    }
    return Step::Continue;
  }

  Step path_or_authority() {
    if (c() == '/') {
      state_ = ParseState::Authority;
    } else {
      state_ = ParseState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step relative() {
    set_scheme(base_->scheme_);
    if (c() == '/' || is_special_backslash()) {
      state_ = ParseState::RelativeSlash;
      return Step::Continue;
    }
    copy_authority_from_base();
    // Start from the base and then drop what the input replaces. Against "/a/b?q", "c" removes "b"
    // and the query and gives "/a/c", "?x" keeps the path, and empty input keeps both but takes no
    // fragment.
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c() == '?') {
      start_query();
    } else if (c() == '#') {
      start_fragment();
    } else if (c() != kEof) {
      url_.query_.reset();
      shorten_path();
      state_ = ParseState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step relative_slash() {
    if (special() && (c() == '/' || c() == '\\')) {
      state_ = ParseState::SpecialAuthorityIgnoreSlashes;
    } else if (c() == '/') {
      state_ = ParseState::Authority;
    } else {
      // A single slash keeps the authority only. The path is still empty at this point, so the
      // input replaces the base's path entirely.
      copy_authority_from_base();
      state_ = ParseState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  // Missing slashes are tolerated for special schemes: "http:h" steps back and goes on as if "//"
  // had been there.
  Step special_authority_slashes() {
    state_ = ParseState::SpecialAuthorityIgnoreSlashes;
    if (c() == '/' && remaining().starts_with('/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return Step::Continue;
  }

  Step special_authority_ignore_slashes() {
    if (c() != '/' && c() != '\\') {
      state_ = ParseState::Authority;
      --pointer_;
    }
    return Step::Continue;
  }

  // Until an "@" or the end of the authority turns up, the buffer may be either credentials or a
  // host, so the host part is read here once and then again by host().
  Step authority() {
    if (c() == '@') {
      // A second "@" shows that the earlier one belonged to the credentials, so it is put back
      // escaped. In "a:b@c@h" the first "@" gives username "a" and password "b", and the second
      // extends the password to "b%40c".
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      std::string_view credentials = buffer_;
      if (!password_token_seen_) {
        const auto colon = credentials.find(':');
        percent_encode_append(url_.username_, credentials.substr(0, colon), EncodeSet::Userinfo);
        if (colon == std::string_view::npos) {
          credentials = {};
        } else {
          password_token_seen_ = true;
          credentials.remove_prefix(colon + 1);
        }
      }
      percent_encode_append(url_.password_, credentials, EncodeSet::Userinfo);
      buffer_.clear();
    } else if (at_end_of_authority()) {
      if (at_sign_seen_ && buffer_.empty()) return Step::Fail;
      // Go back to the first byte after the last "@"; the extra 1 offsets the advance in run().
      // The buffer holds the input bytes unchanged here, so its size is the distance.
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = ParseState::Host;
    } else {
      buffer_ += static_cast<char>(c());
    }
    return Step::Continue;
  }

  Step host() {
    // file_host() has no port branch and allows an empty host.
    if (override_ && url_.scheme_ == "file") {
      --pointer_;
      state_ = ParseState::FileHost;
      return Step::Continue;
    }
    const HostSyntax syntax = special() ? HostSyntax::Special : HostSyntax::Opaque;
    // Colons inside brackets belong to an IPv6 address and do not start a port.
    if (c() == ':' && !inside_brackets_) {
      if (buffer_.empty()) return Step::Fail;
      if (override_ == ParseState::Hostname) return Step::Fail;
      auto parsed = parse_host(buffer_, syntax);
      if (!parsed) return Step::Fail;
      // Stored before the port is read, so with a Host override "h:99999" fails but leaves the new
      // host in the record.
      url_.host_ = std::move(parsed);
      buffer_.clear();
      state_ = ParseState::Port;
      return Step::Continue;
    }
    if (at_end_of_authority()) {
      --pointer_;
      if (special() && buffer_.empty()) return Step::Fail;
      // An override may not empty the host while credentials or a port still depend on it.
      if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
        return Step::Fail;
      }
      auto parsed = parse_host(buffer_, syntax);
      if (!parsed) return Step::Fail;
      url_.host_ = std::move(parsed);
      buffer_.clear();
      state_ = ParseState::PathStart;
      if (override_) return Step::Return;
      return Step::Continue;
    }
    if (c() == '[') inside_brackets_ = true;
    if (c() == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c());
    return Step::Continue;
  }

  Step port() {
    if (is_ascii_digit(c())) {
      // Leading zeros are allowed and do not count towards the value; beyond five significant
      // digits the port is out of range whatever follows.
      if (!(buffer_.empty() && c() == '0') && buffer_.size() < 6) buffer_ += static_cast<char>(c());
      // The buffer stays empty for "0", so this flag is what separates port 0 from no port at all.
      port_digits_seen_ = true;
      return Step::Continue;
    }
    // With an override any other byte ends the number, so "8080abc" sets 8080; in a plain parse it
    // is a failure.
    if (at_end_of_authority() || override_) {
      if (port_digits_seen_) {
        const unsigned long value = buffer_.empty() ? 0 : std::stoul(buffer_);
        if (value > 65535) return Step::Fail;
        const auto port_number = static_cast<std::uint16_t>(value);
        if (Url::default_port(url_.scheme_) == port_number) {
          url_.port_.reset();
        } else {
          url_.port_ = port_number;
        }
        buffer_.clear();
        port_digits_seen_ = false;
        if (override_) return Step::Return;
      }
      if (override_) return Step::Fail;
      state_ = ParseState::PathStart;
      --pointer_;
      return Step::Continue;
    }
    return Step::Fail;
  }

  Step file() {
    set_scheme("file");
    // A file URL gets an empty host, not a null one, unless a later step replaces it.
    url_.host_ = Host{HostKind::Empty, {}};
    if (c() == '/' || c() == '\\') {
      state_ = ParseState::FileSlash;
    } else if (base_ != nullptr && base_->scheme_ == "file") {
      url_.host_ = base_->host_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (c() == '?') {
        start_query();
      } else if (c() == '#') {
        start_fragment();
      } else if (c() != kEof) {
        url_.query_.reset();
        // Input with its own drive letter discards the base's path instead of extending it: "C:/x"
        // against "/D:/a" gives "/C:/x".
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path();
        } else {
          url_.path_.clear();
        }
        state_ = ParseState::Path;
        --pointer_;
      }
    } else {
      state_ = ParseState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step file_slash() {
    if (c() == '/' || c() == '\\') {
      state_ = ParseState::FileHost;
      return Step::Continue;
    }
    if (base_ != nullptr && base_->scheme_ == "file") {
      url_.host_ = base_->host_;
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
          is_normalized_windows_drive_letter(base_->path_[0])) {
        url_.path_.push_back(base_->path_[0]);
      }
    }
    state_ = ParseState::Path;
    --pointer_;
    return Step::Continue;
  }

  Step file_host() {
    const int ch = c();
    if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
      --pointer_;
      if (!override_ && is_windows_drive_letter(buffer_)) {
        state_ = ParseState::Path;
      } else if (buffer_.empty()) {
        url_.host_ = Host{HostKind::Empty, {}};
        if (override_) return Step::Return;
        state_ = ParseState::PathStart;
      } else {
        auto parsed = parse_host(buffer_, HostSyntax::Special);
        if (!parsed) return Step::Fail;
        if (parsed->kind == HostKind::Domain && parsed->text == "localhost") {
          parsed = Host{HostKind::Empty, {}};
        }
        url_.host_ = std::move(parsed);
        if (override_) return Step::Return;
        buffer_.clear();
        state_ = ParseState::PathStart;
      }
      return Step::Continue;
    }
    buffer_ += static_cast<char>(ch);
    return Step::Continue;
  }

  Step path_start() {
    const int ch = c();
    if (special()) {
      state_ = ParseState::Path;
      if (ch != '/' && ch != '\\') --pointer_;
    } else if (!override_ && ch == '?') {
      start_query();
    } else if (!override_ && ch == '#') {
      start_fragment();
    } else if (ch != kEof) {
      state_ = ParseState::Path;
      if (ch != '/') --pointer_;
    } else if (override_ && !url_.host_) {
      // With an override, empty input on a URL without a host adds one empty segment, so that the
      // path is not left without any.
      url_.path_.emplace_back();
    }
    return Step::Continue;
  }

  Step path() {
    const int ch = c();
    const bool slash = ch == '/' || is_special_backslash();
    // With an override "?" and "#" do not end the path; they go through the encoder into the
    // segment.
    if (ch == kEof || slash || (!override_ && (ch == '?' || ch == '#'))) {
      // A dot segment at the end leaves an empty segment behind, which becomes the trailing slash:
      // "/a/b/.." gives "/a/". If a slash follows, the next segment takes that place and nothing
      // is added.
      if (is_double_dot_segment(buffer_)) {
        shorten_path();
        if (!slash) url_.path_.emplace_back();
      } else if (is_single_dot_segment(buffer_)) {
        if (!slash) url_.path_.emplace_back();
      } else {
        // Only the first segment of a file path can be a drive. Storing "C|" as "C:" is what lets
        // shorten_path() and file_slash() recognise it later.
        if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        url_.path_.push_back(std::move(buffer_));
      }
      buffer_.clear();
      if (ch == '?') start_query();
      if (ch == '#') start_fragment();
      return Step::Continue;
    }
    const char byte = static_cast<char>(ch);
    // Encoding one byte at a time is enough even within a multi-byte sequence, because
    // percent-encoding works on bytes.
    percent_encode_append(buffer_, std::string_view(&byte, 1), EncodeSet::Path);
    return Step::Continue;
  }

  Step opaque_path() {
    const int ch = c();
    // Whoever enters this state must have put one element into path_, as scheme() and
    // canonical_opaque_path() do.
    std::string& path = url_.path_[0];
    if (ch == '?') {
      start_query();
    } else if (ch == '#') {
      start_fragment();
    } else if (ch == ' ') {
      // A space right before the query or fragment would be lost if the URL were serialised and
      // parsed again with those removed, so that one is kept encoded.
      const auto rest = remaining();
      path += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
    } else if (ch != kEof) {
      const char byte = static_cast<char>(ch);
      percent_encode_append(path, std::string_view(&byte, 1), EncodeSet::C0Control);
    }
    return Step::Continue;
  }

  Step query() {
    const int ch = c();
    if ((!override_ && ch == '#') || ch == kEof) {
      // Encoded in one go at the end. The set depends on the scheme; the special one also escapes
      // the apostrophe.
      percent_encode_append(*url_.query_, buffer_,
                            special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
      buffer_.clear();
      if (ch == '#') start_fragment();
    } else {
      buffer_ += static_cast<char>(ch);
    }
    return Step::Continue;
  }

  // Bytes are encoded as they arrive, so nothing is left to flush at the end. A further "#" is
  // plain data here.
  Step fragment() {
    if (c() != kEof) {
      const char byte = static_cast<char>(c());
      percent_encode_append(*url_.fragment_, std::string_view(&byte, 1), EncodeSet::Fragment);
    }
    return Step::Continue;
  }

  Url& url_;
  const std::string input_;
  const Url* base_;
  const std::optional<ParseState> override_;
  ParseState state_;
  bool special_;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool port_digits_seen_ = false;
  // Signed, as a state may step back from byte 0 to -1 before run() adds one.
  std::ptrdiff_t pointer_ = 0;
};

// Only a full parse trims the ends; with an override, spaces there are part of the value. A record
// that was half filled when parsing failed is dropped.
std::optional<Url> UrlParser::parse(std::string_view input, const Url* base) {
  Url url;
  Machine machine(url, prepare_url_input(input, TrimEnds::Yes), base, std::nullopt);
  if (machine.run() != OverrideOutcome::Done) return std::nullopt;
  return url;
}

// Changes go straight into `url` and are not undone on failure. The Path, Query and Fragment
// states append to what is there, so the caller has to empty the component first, and for the last
// two give the optional a string.
OverrideOutcome UrlParser::parse_with_override(Url& url, std::string_view input, ParseState state) {
  Machine machine(url, prepare_url_input(input, TrimEnds::No), nullptr, state);
  return machine.run();
}

namespace {

// The optional is used unchecked because the input is a fixed, valid absolute URL.
Url dummy_url() {
  return *UrlParser::parse("https://dummy.invalid/", nullptr);
}

}  // namespace

std::optional<std::string> UrlParser::canonical_port(std::string_view value,
                                                     std::optional<std::string_view> scheme) {
  // Without a scheme no port is any scheme's default, so "443" in a port pattern stays "443".
  Url url = dummy_url();
  // Must be set before parse_with_override() builds the Machine, whose constructor derives
  // special_ from it.
  url.scheme_ = std::string(scheme.value_or(""));
  // port() fails on a value that does not begin with a digit, the empty one included, and on
  // numbers above 65535.
  if (parse_with_override(url, value, ParseState::Port) == OverrideOutcome::Failure) {
    return std::nullopt;
  }
  return url.port_text();
}

std::string UrlParser::canonical_opaque_path(std::string_view value) {
  Url url = dummy_url();
  url.path_.assign(1, std::string());
  url.opaque_path_ = true;
  // The result can be ignored: opaque_path() and the states it leads to return only Continue, so
  // the run ends as Done.
  parse_with_override(url, value, ParseState::OpaquePath);
  return url.path();
}

std::string UrlParser::canonical_query(std::string_view value) {
  Url url = dummy_url();
  // The dummy's scheme is "https", so the value is encoded with the special query set.
  url.query_ = std::string();
  parse_with_override(url, value, ParseState::Query);
  return *url.query_;
}

std::string UrlParser::canonical_fragment(std::string_view value) {
  Url url = dummy_url();
  url.fragment_ = std::string();
  // A leading "#" would become part of the result, so `value` is the text after it.
  parse_with_override(url, value, ParseState::Fragment);
  return *url.fragment_;
}

}  // namespace qv
