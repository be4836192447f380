#include "base/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(Rfc3339, AcceptsDateTimes) {
  const char* valid[] = {
      "2024-05-01T12:00:00Z",           "2024-05-01t12:00:00z",      "2024-05-01T12:00:00.5Z",
      "2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00+03:00", "2024-05-01T12:00:00-00:00",
      "2024-05-01T23:59:59.999-23:59",  "0000-01-01T00:00:00Z",      "9999-12-31T23:59:59Z",
      "2024-02-29T00:00:00Z",  // leap year
      "2000-02-29T00:00:00Z",  // divisible by 400
      "2016-12-31T23:59:60Z",  // leap second at the end of a month, UTC
      "2016-12-31T23:59:60.5Z",
      "2017-01-01T02:59:60+03:00",  // the same instant seen from +03:00
      "2016-12-31T18:59:60-05:00",      "2015-06-30T23:59:60Z",
      "2015-07-01T00:29:60+00:30",  // the UTC date is the day before
      "2017-01-01T00:59:60+01:00",
  };
  for (const char* text : valid) EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
}

TEST(Rfc3339, RefusesEverythingElse) {
  const char* invalid[] = {
      "",
      "2024-05-01",
      "2024-05-01T12:00:00",   // no offset
      "2024-05-01 12:00:00Z",  // blank for "T"
      "2024-05-01T12:00Z",     // no seconds
      "2024-5-01T12:00:00Z",
      "24-05-01T12:00:00Z",
      "2024-05-01T12:00:00.Z",  // empty fraction
      "2024-05-01T12:00:00,5Z",
      "2024-05-01T12:00:00+0300",
      "2024-05-01T12:00:00+03",
      "2024-05-01T12:00:00+24:00",
      "2024-05-01T12:00:00+03:60",
      "2024-05-01T12:00:00Z ",
      " 2024-05-01T12:00:00Z",
      "2024-05-01T12:00:00ZZ",
      "2024-05-01T12:00:00+03:00Z",
      "2024-00-01T12:00:00Z",
      "2024-13-01T12:00:00Z",
      "2024-05-00T12:00:00Z",
      "2024-04-31T12:00:00Z",
      "2023-02-29T12:00:00Z",  // not a leap year
      "1900-02-29T12:00:00Z",  // divisible by 100
      "2024-05-01T24:00:00Z",
      "2024-05-01T12:60:00Z",
      "2024-05-01T12:00:61Z",
      "2024-05-01T12:00:60Z",       // not 23:59 UTC
      "2016-12-30T23:59:60Z",       // not the last day of a month
      "2016-12-31T23:59:60+01:00",  // 22:59 UTC
      "2024-05-01T1a:00:00Z",
      "2024-05-01T12:00:00\xef\xbc\xba",
      "2024-05-01T12:00:00+\xd9\xa3:00",
      "Mon, 01 May 2024 12:00:00 GMT",
  };
  for (const char* text : invalid) EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
  EXPECT_FALSE(is_rfc3339_date_time(std::string("2024-05-01T12:00:00\0Z", 21)));
}

}  // namespace
}  // namespace qv
