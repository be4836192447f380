// DocumentRules as a content rule list: the JSON that WebKit engines compile into a filter and
// then apply to every load themselves, in the web process, before a request is sent.
#pragma once

#include <string>

#include "platform/document_rules.h"

namespace qv::platform {

// The rule list for `rules`: first every top-level document is blocked, then each admitted pattern
// lifts the block for what it matches ("ignore-previous-rules"), then child documents of the
// unframeable schemes are blocked. The engine's regular expressions have no alternation and no
// counted repetition, so each pattern is written as one or two expressions of its own; matching is
// case-sensitive, against the engine's serialisation of the URL.
std::string content_rule_list(const DocumentRules& rules);

}  // namespace qv::platform
