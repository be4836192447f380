// Decides whether a component string matches a part list, by simulating a small automaton:
// linear in the length of the text, whatever the pattern, so hostile URLs cannot make it slow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/url_pattern_parser.h"

namespace qv::url_pattern {

class Matcher {
 public:
  // The part list must not contain Regexp parts (their regular expressions are not supported).
  Matcher(const PartList& parts, const Options& options);
  Matcher() : Matcher({}, {}) {}  // matches the empty string only

  bool matches(std::string_view text) const;

 private:
  enum class Edge { Epsilon, Byte, AnyExceptDelimiter, AnyExceptNewline };
  struct State {
    Edge edge = Edge::Epsilon;
    char byte = 0;
    int out = -1;   // next state for the edge
    int out2 = -1;  // second epsilon successor (for choices)
  };
  struct Fragment {
    int start;
    int end;  // an Epsilon state with no successor yet
  };

  int add_state(Edge edge, char byte = 0);
  Fragment empty();
  Fragment literal(std::string_view text);
  Fragment one_char(Edge edge);
  Fragment concat(Fragment a, Fragment b);
  Fragment optional(Fragment a);
  Fragment star(Fragment a);
  Fragment plus(Fragment a);
  Fragment wildcard(const Part& part);
  // Builds the fragment for `part` as many times as its form needs it (repeats build it again).
  Fragment part_fragment(const Part& part);

  // `stack` is scratch space, passed in so that one allocation serves a whole match.
  void add_closure(std::vector<int>& set, std::vector<char>& seen, std::vector<int>& stack,
                   int state) const;
  bool equals_text(std::string_view text, std::string_view expected) const;
  bool step_accepts(const State& state, char c) const;

  // Most components are "*", plain text, or plain text followed by "*" (a scope such as
  // "/app/*"); those need no automaton.
  enum class Shape { AnyLine, Exact, TextThenAnyLine, Automaton };
  Shape shape_ = Shape::Automaton;
  std::string exact_;  // the whole text (Exact) or the text before the wildcard

  std::vector<State> states_;
  int start_ = -1;
  int accept_ = -1;
  bool ignore_case_ = false;
  char delimiter_ = 0;
  bool has_delimiter_ = false;
};

}  // namespace qv::url_pattern
