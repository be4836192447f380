#include "base/rfc3339.h"

#include <cstddef>

namespace qv {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of `n` digits at `pos`, or -1 when any of them is not a digit.
int digits(std::string_view text, std::size_t pos, std::size_t n) {
  int value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Whether the date moved by `shift` days (-1, 0 or 1) is the last day of its month.
bool is_last_day_after_shift(int year, int month, int day, int shift) {
  if (shift == 0) return day == days_in_month(year, month);
  if (shift > 0) return day + 1 == days_in_month(year, month);  // never across a month end
  return day == 1;  // the day before the first of a month is the last of the previous one
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS" is 19 characters; at least "Z" follows.
  if (text.size() < 20) return false;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return false;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) {
    return false;
  }
  std::size_t pos = 19;
  if (text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == first) return false;
  }
  if (pos >= text.size()) return false;
  int offset_minutes = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    if (text.size() - pos != 6 || text[pos + 3] != ':') return false;
    const int offset_hour = digits(text, pos + 1, 2);
    const int offset_minute = digits(text, pos + 4, 2);
    if (offset_hour < 0 || offset_hour > 23 || offset_minute < 0 || offset_minute > 59) {
      return false;
    }
    offset_minutes = (offset_hour * 60 + offset_minute) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return false;
  }
  if (pos != text.size()) return false;

  if (second == 60) {
    int utc = hour * 60 + minute - offset_minutes;
    int shift = 0;
    if (utc < 0) {
      utc += 24 * 60;
      shift = -1;
    } else if (utc >= 24 * 60) {
      utc -= 24 * 60;
      shift = 1;
    }
    if (utc != 23 * 60 + 59 || !is_last_day_after_shift(year, month, day, shift)) return false;
  }
  return true;
}

}  // namespace qv
