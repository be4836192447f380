// What of a link the system's applications get: web links whole, mail and telephone links cut
// down to what they mean, so that a page cannot pass a mail client or a dialer instructions it
// would act on (an attachment to add, a service to call through).
#pragma once

#include <optional>
#include <string>

#include "base/url.h"

namespace qv {

// The text to hand to the system handler for `url`, or nothing when the link may not go there:
//  - http and https: the URL's serialisation;
//  - mailto: the addresses, then only the header fields "to", "cc", "bcc", "subject" and "body"
//    (names compared without case and after percent-decoding, written in lower case; values
//    kept byte for byte, percent-encoding included); every other field ("attach",
//    "attachment", any unknown one) and the fragment are dropped;
//  - tel: the number alone ("+" and digits for a global number; digits, "*" and "#" for a local
//    one; the visual separators "-", ".", "(", ")" and spaces removed), with an extension
//    (";ext=" and digits) kept when it is one; every other parameter ("phone-context", "isub",
//    ...), the query and the fragment are dropped. A tel: link that holds anything else is not a
//    telephone number and is refused;
//  - mailto: and tel: links written with "//" (a host rather than a path): refused;
//  - any other scheme: refused.
std::optional<std::string> external_link_text(const Url& url);

}  // namespace qv
