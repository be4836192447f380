#include "base/glob.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace qv {
namespace {

// A cursor over UTF-8 text that yields code points; an ill-formed byte sequence yields a value
// no pattern character equals, so it is matched only by "?", "*" or a negated set.
struct Cursor {
  std::string_view text;
  std::ptrdiff_t pos = 0;

  bool done() const { return pos >= static_cast<std::ptrdiff_t>(text.size()); }

  UChar32 next() {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), pos,
            static_cast<std::ptrdiff_t>(text.size()), c);
    return c;
  }

  UChar32 peek() const {
    Cursor copy = *this;
    return copy.next();
  }
};

// Matches one code point against the set starting just after "[". Returns false in `closed`
// when the set has no closing "]", in which case "[" is an ordinary character.
bool match_set(Cursor& pattern, UChar32 c, bool& closed) {
  bool negated = false;
  if (!pattern.done() && (pattern.peek() == '!' || pattern.peek() == '^')) {
    pattern.next();
    negated = true;
  }
  bool found = false;
  bool first = true;
  while (!pattern.done()) {
    UChar32 lo = pattern.next();
    if (lo == ']' && !first) {
      closed = true;
      return found != negated;
    }
    first = false;
    UChar32 hi = lo;
    Cursor after_dash = pattern;
    if (!after_dash.done() && after_dash.next() == '-' && !after_dash.done() &&
        after_dash.peek() != ']') {
      hi = after_dash.next();
      pattern = after_dash;
    }
    if (c >= 0 && lo <= c && c <= hi) found = true;
  }
  closed = false;
  return false;
}

}  // namespace

bool glob_match(std::string_view pattern_text, std::string_view text_in) {
  Cursor pattern{pattern_text};
  Cursor text{text_in};
  // Classic single-star backtracking: on a mismatch, retry from the last "*" with one more code
  // point of the text consumed. Linear in practice, never exponential.
  bool have_star = false;
  Cursor star_pattern;
  Cursor star_text;
  while (!text.done()) {
    if (!pattern.done()) {
      Cursor p = pattern;
      const UChar32 pc = p.next();
      if (pc == '*') {
        have_star = true;
        star_pattern = p;
        star_text = text;
        pattern = p;
        continue;
      }
      Cursor t = text;
      const UChar32 tc = t.next();
      bool ok;
      if (pc == '?') {
        ok = true;
      } else if (pc == '[') {
        Cursor set = p;
        bool closed = false;
        ok = match_set(set, tc, closed);
        if (closed) {
          p = set;
        } else {
          ok = tc == '[';
        }
      } else {
        ok = pc >= 0 && pc == tc;
      }
      if (ok) {
        pattern = p;
        text = t;
        continue;
      }
    }
    if (!have_star) return false;
    star_text.next();
    text = star_text;
    pattern = star_pattern;
  }
  while (!pattern.done()) {
    if (pattern.next() != '*') return false;
  }
  return true;
}

bool GlobPattern::matches(std::string_view text) const {
  return glob_match(text_, text);
}

}  // namespace qv
