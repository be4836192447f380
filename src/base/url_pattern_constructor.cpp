/*
 * Splits a URL-like pattern string into component strings with a state machine over its tokens.
 * run() feeds the tokens outside groups to step(), which decides where a component ends.
 * change_state() then cuts out the text since component_start_ and stores it in result_, while
 * rewind() goes back when a later token reveals what the earlier ones were. These helpers share
 * token_index_ and token_increment_ with the loop, so one that positions the index must also zero
 * the increment.
 */
#include "base/url_pattern_constructor.h"

#include <algorithm>
#include <vector>

#include "base/url_pattern_canon.h"
#include "base/url_pattern_component.h"
#include "base/url_pattern_tokenizer.h"

namespace qv::url_pattern {
namespace {

// Authority is a look-ahead state: the text after the protocol may still turn out to be a username
// or a hostname. Like Init and Done, it has no entry in field(), so leaving it stores nothing.
enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// Single use, since run() moves result_ out. input_ is a view, so the caller's string must live
// until run() returns; the components are copies.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // No protocol was found, so the pattern is relative and its first token picks the
        // component: "?a" gives search "a", "#a" gives hash "a", and other input, even empty, is a
        // pathname.
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        // Nothing ended the authority, so it holds no username; it is read again as a hostname
        // with an optional port.
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // Separators inside a group do not end a component. The End test comes before this one, so
      // an unclosed group cannot hide the end.
      if (tokens_[token_index_].type == TokenType::Open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto stepped = step(); !stepped) return fail(stepped.error());
      token_index_ += token_increment_;
    }
    // This also applies to the empty hostname that change_state() fills in.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  Result<void> step() {
    switch (state_) {
      case State::Init:
        if (is_non_special_pattern_char(token_index_, ":")) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_non_special_pattern_char(token_index_, ":")) {
          // Must run before change_state(), which moves component_start_ past the protocol text
          // this reads.
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return computed;
          }
          State next = State::Pathname;
          std::size_t skip = 1;
          // "://" leads to an authority whatever the scheme. Without the slashes only a special
          // scheme has one: "https:example.com" goes on to Authority, "data:foo" straight to
          // Pathname.
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        if (is_non_special_pattern_char(token_index_, "@")) {
          rewind_and_set_state(State::Username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_non_special_pattern_char(token_index_, ":")) {
          change_state(State::Password, 1);
        } else if (is_non_special_pattern_char(token_index_, "@")) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_non_special_pattern_char(token_index_, "@")) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // Colons in brackets belong to the address: in "[::1]:8080" the depth is 1 at the first
        // two and 0 at the third, which starts the port.
        if (is_non_special_pattern_char(token_index_, "[")) {
          ++ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, "]")) {
          --ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
          change_state(State::Port, 1);
        } else if (is_pathname_start()) {
          // The "/" is part of the pathname, hence a skip of 0; "?" and "#" are mere separators
          // and are skipped.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_pathname_start()) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return {};
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  void change_state(State new_state, std::size_t skip) {
    // Comes first because it needs the old state_, component_start_ and token_index_.
    if (auto* target = field(state_)) *target = make_component_string();
    const auto in = [this](std::initializer_list<State> states) {
      for (State s : states) {
        if (state_ == s) return true;
      }
      return false;
    };
    const auto is = [new_state](std::initializer_list<State> states) {
      for (State s : states) {
        if (new_state == s) return true;
      }
      return false;
    };
    if (state_ != State::Init && new_state != State::Done) {
      if (in({State::Protocol, State::Authority, State::Username, State::Password}) &&
          is({State::Port, State::Pathname, State::Search, State::Hash}) && !result_.hostname) {
        result_.hostname = std::string();
      }
      if (in({State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
              State::Port}) &&
          is({State::Search, State::Hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (in({State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
              State::Port, State::Pathname}) &&
          new_state == State::Hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    // run() adds the increment after each step; zero stops it from passing over the token that is
    // now current.
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Look-ahead may run past the end, where the last token stands in. The token list must not be
  // empty.
  const Token& safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }

  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    // A "?" can also be a modifier. After a name, regexp group, closing brace or asterisk it
    // belongs to that, as in "/:id?"; elsewhere, as in "/app?x", it starts the search.
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const Token& previous = safe_token(token_index_ - 1);
    return previous.type != TokenType::Name && previous.type != TokenType::Regexp &&
           previous.type != TokenType::Close && previous.type != TokenType::Asterisk;
  }

  // Slices the input instead of joining token values, so escapes and braces survive for the
  // component's own parse. The current token is excluded.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = std::min(safe_token(component_start_).index, token.index);
    return std::string(input_.substr(start, token.index - start));
  }

  // The protocol may itself be a pattern, such as "http{s}?", so it is compiled and tested, not
  // compared with names. If it does not compile, the whole parse fails.
  Result<void> compute_protocol_matches_special_scheme() {
    const std::string protocol = make_component_string();
    auto component = compile_component(protocol, canonicalize_protocol, default_options());
    if (!component) return fail(component.error());
    protocol_matches_special_scheme_ = matches_a_special_scheme(*component);
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return fail(tokens.error());
  return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace qv::url_pattern
