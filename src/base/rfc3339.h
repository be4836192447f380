// RFC 3339 date-times (section 5.6 "date-time"): a strict check of the text's form and values.
#pragma once

#include <string_view>

namespace qv {

// True when the whole text is an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", an optional
// fraction ("." and one or more digits), then "Z" or an offset "+HH:MM" / "-HH:MM". "T" and "Z"
// may be lower case. The day must exist in its month (leap years counted), hours 00-23, minutes
// 00-59, seconds 00-59; a leap second (60) only where one can be: at 23:59:60 UTC on the last
// day of a month. Offsets up to 23:59. No blanks, no space in place of "T".
bool is_rfc3339_date_time(std::string_view text);

}  // namespace qv
