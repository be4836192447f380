/*
 * Builds a compiled URL pattern from a pattern string or a set of components, then tests URLs
 * against it. The string forms of create parse their text into a UrlPatternInit and, like the
 * component form, end in build, which merges in the base URL, fills gaps with wildcards and
 * compiles one matcher for each component. The result sits in an Impl held through a shared
 * pointer to const, so copies of a pattern share it and nothing alters it after build. Testing
 * brings the input to the same eight components and succeeds only if all eight matchers accept.
 */
#include "base/url_pattern.h"

#include "base/url_input.h"
#include "base/url_pattern_canon.h"
#include "base/url_pattern_component.h"
#include "base/url_pattern_constructor.h"

namespace qv {

using url_pattern::Component;

// The compiled form of a pattern. Each Component pairs the canonical text that the accessors
// return with the matcher that test() runs.
struct UrlPattern::Impl {
  Component protocol;
  Component username;
  Component password;
  Component hostname;
  Component port;
  Component pathname;
  Component search;
  Component hash;
};

namespace {

namespace up = url_pattern;

// Tells whether a hostname pattern opens with a bracket, bare or behind a group brace or an
// escape: "[::1]", "{[::1]}" and "\[::1]" all qualify. A lone "[" is too short and counts as an
// ordinary hostname.
bool hostname_pattern_is_ipv6(std::string_view pattern) {
  if (pattern.size() < 2) return false;
  return pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[');
}

// Gives an empty string for a scheme without a default port, which is also how an absent port is
// written in a component.
std::string default_port_text(std::string_view scheme) {
  const auto port = Url::default_port(scheme);
  return port ? std::to_string(*port) : std::string();
}

// The shell's scope rule (see create_for_scope): an unspecified or trivial path, query and
// fragment match anything.
void widen_for_scope(UrlPatternInit& init) {
  // This has to run before build, whose process_init takes a base URL's query and fragment only
  // while these fields are unset. A longer path such as "/app" is kept as written.
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
  if (!init.search || init.search->empty()) init.search = "*";
  if (!init.hash || init.hash->empty()) init.hash = "*";
}

// Owns copies of the component texts, so matching doesn't depend on how Url returns them.
struct ComponentInputs {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// The initialiser is positional and must follow the member order of ComponentInputs. A missing
// query or fragment becomes an empty string, so a URL ending in a bare "?" matches like one
// without it.
ComponentInputs inputs_of(const Url& url) {
  return {url.scheme(),    url.username(), url.password(),           url.hostname(),
          url.port_text(), url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::build(const UrlPatternInit& init,
                                                         UrlPatternOptions options,
                                                         std::string source) {
  auto processed = up::process_init(init, up::InitType::Pattern, {});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  // Whatever neither the init nor the base URL supplied matches anything. With only a hostname
  // given, the other seven become "*". The dereferences below rely on each field being set here.
  for (auto* field : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                      &p.search, &p.hash}) {
    if (!*field) *field = "*";
  }
  // A parsed URL doesn't carry its scheme's default port, so pattern text "443" under "https" has
  // to become empty to match. The comparison is on literal text: a protocol pattern such as
  // "http{s}?" is no scheme name and leaves the port alone.
  if (up::is_special_scheme_name(*p.protocol) && *p.port == default_port_text(*p.protocol)) {
    p.port = std::string();
  }

  auto impl = std::make_shared<Impl>();
  // Compiles one component into its slot and leaves the slot untouched on error. Each step below
  // runs only while done holds success, so the first error is the one reported.
  const auto compile = [](Component& target, const std::string& input,
                          const up::EncodingCallback& encode,
                          const up::Options& opts) -> Result<void> {
    auto component = up::compile_component(input, encode, opts);
    if (!component) return fail(component.error());
    target = std::move(*component);
    return {};
  };
  // Drops the optional scheme parameter of canonicalize_port to fit the one-argument callback; the
  // port text is therefore canonicalised without a scheme.
  const auto port_callback = [](std::string_view value) { return up::canonicalize_port(value); };
  // Case folding is applied to pathname, search and hash only; the other components use options
  // without it.
  up::Options case_options = up::default_options();
  case_options.ignore_case = options.ignore_case;

  Result<void> done =
      compile(impl->protocol, *p.protocol, up::canonicalize_protocol, up::default_options());
  if (done)
    done = compile(impl->username, *p.username, up::canonicalize_username, up::default_options());
  if (done)
    done = compile(impl->password, *p.password, up::canonicalize_password, up::default_options());
  if (done) {
    done = hostname_pattern_is_ipv6(*p.hostname)
               ? compile(impl->hostname, *p.hostname, up::canonicalize_ipv6_hostname,
                         up::hostname_options())
               : compile(impl->hostname, *p.hostname, up::canonicalize_hostname,
                         up::hostname_options());
  }
  if (done) done = compile(impl->port, *p.port, port_callback, up::default_options());
  if (done) {
    // Needs the protocol matcher compiled above. A protocol that can match a special scheme, "*"
    // included, gets slash-separated path rules; one such as "data" gets an opaque path with the
    // default options.
    if (up::matches_a_special_scheme(impl->protocol)) {
      up::Options path_options = up::pathname_options();
      path_options.ignore_case = options.ignore_case;
      done = compile(impl->pathname, *p.pathname, up::canonicalize_pathname, path_options);
    } else {
      done = compile(impl->pathname, *p.pathname, up::canonicalize_opaque_pathname, case_options);
    }
  }
  if (done) done = compile(impl->search, *p.search, up::canonicalize_search, case_options);
  if (done) done = compile(impl->hash, *p.hash, up::canonicalize_hash, case_options);
  if (!done) return std::unexpected(done.error());

  UrlPattern pattern;
  pattern.source_ = std::move(source);
  pattern.impl_ = std::move(impl);
  return pattern;
}

std::expected<UrlPattern, std::string> UrlPattern::build_from_string(
    std::string_view pattern, std::optional<std::string_view> base_url, UrlPatternOptions options,
    bool scope_rule) {
  // The parser and the messages work on repaired UTF-8, while source() keeps the caller's text as
  // it was passed.
  const std::string text = repair_utf8(pattern);
  auto init = up::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  // Without this check a relative pattern such as "/foo" would have its protocol filled with "*"
  // in build and match on every scheme.
  if (!base_url && !init->protocol) {
    return std::unexpected("URL pattern \"" + text + "\" has no scheme and no base URL");
  }
  if (base_url) init->base_url = repair_utf8(*base_url);
  if (scope_rule) widen_for_scope(*init);
  return build(*init, options, std::string(pattern));
}

// Here an empty base URL means none. The overload taking an optional passes an empty but present
// base on, and process_init then has to parse it.
std::expected<UrlPattern, std::string> UrlPattern::create(std::string_view pattern,
                                                          std::string_view base_url) {
  return build_from_string(pattern, base_url.empty() ? std::nullopt : std::optional(base_url), {},
                           false);
}

std::expected<UrlPattern, std::string> UrlPattern::create(std::string_view pattern,
                                                          std::optional<std::string_view> base_url,
                                                          UrlPatternOptions options) {
  return build_from_string(pattern, base_url, options, false);
}

// Works on a repaired copy, leaving the caller's init alone. No pattern string exists in this
// form, so source() is empty.
std::expected<UrlPattern, std::string> UrlPattern::create(const UrlPatternInit& init,
                                                          UrlPatternOptions options) {
  UrlPatternInit repaired = init;
  for (auto* field :
       {&repaired.protocol, &repaired.username, &repaired.password, &repaired.hostname,
        &repaired.port, &repaired.pathname, &repaired.search, &repaired.hash, &repaired.base_url}) {
    if (*field) *field = repair_utf8(**field);
  }
  return build(repaired, options, {});
}

std::expected<UrlPattern, std::string> UrlPattern::create_for_scope(std::string_view pattern,
                                                                    std::string_view base_url) {
  return build_from_string(pattern, base_url.empty() ? std::nullopt : std::optional(base_url), {},
                           true);
}

// A default-constructed pattern has no Impl and matches nothing.
bool UrlPattern::test(const Url& url) const {
  if (!impl_) return false;
  const Impl& p = *impl_;
  const ComponentInputs in = inputs_of(url);
  return p.protocol.matcher.matches(in.protocol) && p.username.matcher.matches(in.username) &&
         p.password.matcher.matches(in.password) && p.hostname.matcher.matches(in.hostname) &&
         p.port.matcher.matches(in.port) && p.pathname.matcher.matches(in.pathname) &&
         p.search.matcher.matches(in.search) && p.hash.matcher.matches(in.hash);
}

bool UrlPattern::test(std::string_view url, std::string_view base_url) const {
  const auto parsed = base_url.empty() ? Url::parse(url) : Url::parse(url, base_url);
  return parsed && test(*parsed);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  UrlPatternInit repaired = input;
  for (auto* field :
       {&repaired.protocol, &repaired.username, &repaired.password, &repaired.hostname,
        &repaired.port, &repaired.pathname, &repaired.search, &repaired.hash, &repaired.base_url}) {
    if (*field) *field = repair_utf8(**field);
  }
  // All eight components start as empty strings rather than unset, so the dereferences below are
  // valid even for those the input leaves out. An omitted component therefore matches only a
  // pattern that accepts empty text.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = up::process_init(repaired, up::InitType::Url, empty);
  // Input that can't be canonicalised, such as a malformed port, counts as no match rather than an
  // error.
  if (!processed || !impl_) return false;
  const Impl& p = *impl_;
  return p.protocol.matcher.matches(*processed->protocol) &&
         p.username.matcher.matches(*processed->username) &&
         p.password.matcher.matches(*processed->password) &&
         p.hostname.matcher.matches(*processed->hostname) &&
         p.port.matcher.matches(*processed->port) &&
         p.pathname.matcher.matches(*processed->pathname) &&
         p.search.matcher.matches(*processed->search) && p.hash.matcher.matches(*processed->hash);
}

namespace {

// What a default-constructed pattern (create() never returns one) reports for each component.
const std::string& no_pattern() {
  // Static storage keeps the reference returned by the accessors valid after the call.
  static const std::string kNone;
  return kNone;
}

}  // namespace

// The reference points into the shared Impl, so it lasts as long as some copy of this pattern
// holds that Impl. The other accessors work the same way.
const std::string& UrlPattern::protocol() const {
  return impl_ ? impl_->protocol.pattern : no_pattern();
}
const std::string& UrlPattern::username() const {
  return impl_ ? impl_->username.pattern : no_pattern();
}
const std::string& UrlPattern::password() const {
  return impl_ ? impl_->password.pattern : no_pattern();
}
const std::string& UrlPattern::hostname() const {
  return impl_ ? impl_->hostname.pattern : no_pattern();
}
const std::string& UrlPattern::port() const {
  return impl_ ? impl_->port.pattern : no_pattern();
}
const std::string& UrlPattern::pathname() const {
  return impl_ ? impl_->pathname.pattern : no_pattern();
}
const std::string& UrlPattern::search() const {
  return impl_ ? impl_->search.pattern : no_pattern();
}
const std::string& UrlPattern::hash() const {
  return impl_ ? impl_->hash.pattern : no_pattern();
}

}  // namespace qv
