/*
 * Turns a parsed list of pattern parts into a yes-or-no test over a whole text. The constructor
 * stores simple lists as a shape, with a text to compare where one is needed. Other lists become a
 * nondeterministic automaton in states_, joined from one fragment per part. matches() then
 * compares directly or reads the text byte by byte, holding the set of all states reachable so
 * far, so it never backtracks. Matching writes no member, because its working sets are locals.
 */
#include "base/url_pattern_matcher.h"

#include <algorithm>

#include "base/ascii.h"

namespace qv::url_pattern {
namespace {

// The prefix is left untested because the constructor moves it into exact_. The suffix must be
// empty, since TextThenAnyLine lets the wildcard run to the end of the text.
bool is_plain_full_wildcard(const Part& part) {
  return part.type == PartType::FullWildcard && part.modifier == Modifier::None &&
         part.suffix.empty();
}

// Looks for the same two bytes that Edge::AnyExceptNewline rejects, so the shortcut shapes and the
// automaton agree on what "*" matches.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

Matcher::Matcher(const PartList& parts, const Options& options)
    : ignore_case_(options.ignore_case),
      delimiter_(options.delimiter.empty() ? '\0' : options.delimiter.front()),
      has_delimiter_(!options.delimiter.empty()) {
  // With no parts, exact_ stays empty, so the component matches the empty text alone.
  if (parts.empty()) {
    shape_ = Shape::Exact;
  } else if (parts.size() == 1 && parts[0].modifier == Modifier::None &&
             parts[0].type == PartType::FixedText) {
    shape_ = Shape::Exact;
    exact_ = parts[0].value;
  } else if (parts.size() == 1 && parts[0].modifier == Modifier::None &&
             parts[0].type == PartType::FullWildcard && parts[0].prefix.empty() &&
             parts[0].suffix.empty()) {
    shape_ = Shape::AnyLine;
  } else if (parts.size() == 1 && is_plain_full_wildcard(parts[0])) {
    shape_ = Shape::TextThenAnyLine;
    exact_ = parts[0].prefix;
  } else if (parts.size() == 2 && parts[0].type == PartType::FixedText &&
             parts[0].modifier == Modifier::None && is_plain_full_wildcard(parts[1])) {
    shape_ = Shape::TextThenAnyLine;
    // Fixed text "/a" followed by a wildcard with prefix "/" gives exact_ "/a/", which admits
    // "/a/" and "/a/b" but not "/a".
    exact_ = parts[0].value + parts[1].prefix;
  }
  if (shape_ != Shape::Automaton) return;
  Fragment whole = empty();
  for (const Part& part : parts) whole = concat(whole, part_fragment(part));
  start_ = whole.start;
  accept_ = whole.end;
}

// Returns an index, not a pointer, because a later push_back may move the states. Both links start
// at -1, meaning no successor, which add_closure() skips.
int Matcher::add_state(Edge edge, char byte) {
  states_.push_back({edge, byte, -1, -1});
  return static_cast<int>(states_.size()) - 1;
}

Matcher::Fragment Matcher::empty() {
  const int s = add_state(Edge::Epsilon);
  return {s, s};
}

Matcher::Fragment Matcher::one_char(Edge edge) {
  const int s = add_state(edge);
  const int e = add_state(Edge::Epsilon);
  states_[static_cast<std::size_t>(s)].out = e;
  return {s, e};
}

Matcher::Fragment Matcher::literal(std::string_view text) {
  Fragment f = empty();
  for (char c : text) {
    // Folded here because step_accepts() folds the input byte too; both sides must change
    // together.
    const int s = add_state(Edge::Byte, ignore_case_ ? ascii_lower(c) : c);
    const int e = add_state(Edge::Epsilon);
    states_[static_cast<std::size_t>(s)].out = e;
    f = concat(f, {s, e});
  }
  return f;
}

// Overwrites the link of a.end, so that state must be an epsilon state with no successor yet.
// Fragments are linked in place, not copied, so each can be used only once.
Matcher::Fragment Matcher::concat(Fragment a, Fragment b) {
  states_[static_cast<std::size_t>(a.end)].out = b.start;
  return {a.start, b.end};
}

Matcher::Fragment Matcher::optional(Fragment a) {
  const int s = add_state(Edge::Epsilon);
  const int e = add_state(Edge::Epsilon);
  states_[static_cast<std::size_t>(s)].out = a.start;
  states_[static_cast<std::size_t>(s)].out2 = e;
  states_[static_cast<std::size_t>(a.end)].out = e;
  return {s, e};
}

// The body's end leads back to s, which can enter the body again or leave. An empty body makes a
// cycle of epsilon states, which the seen marks in add_closure() cut.
Matcher::Fragment Matcher::star(Fragment a) {
  const int s = add_state(Edge::Epsilon);
  const int e = add_state(Edge::Epsilon);
  states_[static_cast<std::size_t>(s)].out = a.start;
  states_[static_cast<std::size_t>(s)].out2 = e;
  states_[static_cast<std::size_t>(a.end)].out = s;
  return {s, e};
}

// Starts at the body itself, so one pass is required before the loop state offers a repeat or the
// exit.
Matcher::Fragment Matcher::plus(Fragment a) {
  const int e = add_state(Edge::Epsilon);
  const int loop = add_state(Edge::Epsilon);
  states_[static_cast<std::size_t>(a.end)].out = loop;
  states_[static_cast<std::size_t>(loop)].out = a.start;
  states_[static_cast<std::size_t>(loop)].out2 = e;
  return {a.start, e};
}

// A segment wildcard is one or more code units other than the delimiter ("[^/]+?" in a path);
// a full wildcard is any run of code units (".*"), which in a JavaScript regular expression
// without the "s" flag excludes line terminators.
Matcher::Fragment Matcher::wildcard(const Part& part) {
  if (part.type == PartType::SegmentWildcard) return plus(one_char(Edge::AnyExceptDelimiter));
  return star(one_char(Edge::AnyExceptNewline));
}

Matcher::Fragment Matcher::part_fragment(const Part& part) {
  if (part.type == PartType::FixedText) {
    switch (part.modifier) {
      case Modifier::None:
        return literal(part.value);
      case Modifier::Optional:
        return optional(literal(part.value));
      case Modifier::ZeroOrMore:
        return star(literal(part.value));
      case Modifier::OneOrMore:
        return plus(literal(part.value));
    }
  }
  const bool repeated =
      part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
  if (part.prefix.empty() && part.suffix.empty()) {
    switch (part.modifier) {
      case Modifier::None:
        return wildcard(part);
      case Modifier::Optional:
        return optional(wildcard(part));
      case Modifier::ZeroOrMore:
        return star(wildcard(part));
      case Modifier::OneOrMore:
        return plus(wildcard(part));
    }
  }
  if (!repeated) {
    Fragment f = concat(concat(literal(part.prefix), wildcard(part)), literal(part.suffix));
    return part.modifier == Modifier::Optional ? optional(f) : f;
  }
  // prefix value (suffix prefix value)* suffix, the whole optional for zero-or-more.
  Fragment repeat = concat(concat(literal(part.suffix), literal(part.prefix)), wildcard(part));
  // With prefix "<" and suffix ">", "<a><b>" is read as "<", "a", one repeat of "><b", then ">".
  // Prefix, wildcard and suffix are built anew for the repeat, as a fragment cannot be shared.
  Fragment f = concat(concat(concat(literal(part.prefix), wildcard(part)), star(repeat)),
                      literal(part.suffix));
  return part.modifier == Modifier::ZeroOrMore ? optional(f) : f;
}

void Matcher::add_closure(std::vector<int>& set, std::vector<char>& seen, std::vector<int>& stack,
                          int state) const {
  // Iterative, so that long chains of epsilon states cannot exhaust the stack.
  stack.assign(1, state);
  while (!stack.empty()) {
    const int s = stack.back();
    stack.pop_back();
    if (s < 0 || seen[static_cast<std::size_t>(s)] != 0) continue;
    seen[static_cast<std::size_t>(s)] = 1;
    const State& st = states_[static_cast<std::size_t>(s)];
    if (st.edge == Edge::Epsilon) {
      stack.push_back(st.out);
      stack.push_back(st.out2);
    } else {
      set.push_back(s);
    }
    // The accepting state is an epsilon state, so it would otherwise be missing from the set and
    // matches() could not find it at the end.
    if (s == accept_) set.push_back(s);
  }
}

bool Matcher::step_accepts(const State& state, char c) const {
  switch (state.edge) {
    case Edge::Byte:
      return (ignore_case_ ? ascii_lower(c) : c) == state.byte;
    case Edge::AnyExceptDelimiter:
      return !has_delimiter_ || c != delimiter_;
    case Edge::AnyExceptNewline:
      return c != '\n' && c != '\r';
    case Edge::Epsilon:
      break;
  }
  return false;
}

bool Matcher::equals_text(std::string_view text, std::string_view expected) const {
  if (!ignore_case_) return text == expected;
  // The sizes must be compared first, because this form of std::equal reads as many bytes from
  // expected as text has.
  return text.size() == expected.size() &&
         std::equal(text.begin(), text.end(), expected.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool Matcher::matches(std::string_view text) const {
  switch (shape_) {
    case Shape::AnyLine:
      return !has_line_break(text);
    case Shape::Exact:
      return equals_text(text, exact_);
    case Shape::TextThenAnyLine:
      return text.size() >= exact_.size() && equals_text(text.substr(0, exact_.size()), exact_) &&
             !has_line_break(text.substr(exact_.size()));
    case Shape::Automaton:
      break;
  }
  std::vector<int> current;
  std::vector<int> next;
  std::vector<int> stack;
  std::vector<char> seen(states_.size(), 0);
  add_closure(current, seen, stack, start_);
  for (char c : text) {
    if (current.empty()) return false;
    next.clear();
    // The marks hold for one text position only. Within a position they are shared by all
    // add_closure() calls, so no state enters next twice.
    std::fill(seen.begin(), seen.end(), 0);
    for (int s : current) {
      const State& st = states_[static_cast<std::size_t>(s)];
      if (st.edge != Edge::Epsilon && step_accepts(st, c)) add_closure(next, seen, stack, st.out);
    }
    current.swap(next);
  }
  // Acceptance counts only after the last byte: a pattern for "ab" reaches accept_ within "abc",
  // but "c" then empties the set.
  for (int s : current) {
    if (s == accept_) return true;
  }
  return false;
}

}  // namespace qv::url_pattern
