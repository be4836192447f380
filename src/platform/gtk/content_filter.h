// A content rule list compiled by the engine, once: the compiled filter is kept in a store under
// a name made from the list's text, so a later start with the same list looks it up instead of
// compiling it again, and filters of other lists (an earlier version's) are removed from the store.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace qv::platform::gtk {

struct ContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    webkit_user_content_filter_unref(filter);
  }
};
using ContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

using ContentFilterReady = std::function<void(Result<ContentFilterPtr>)>;

// Looks the list up in `store`, compiling and storing it when it is not there (or was stored by
// another version of the engine). `ready` runs once, later, on the main thread.
void load_content_filter(WebKitUserContentFilterStore* store, const std::string& rule_list,
                         ContentFilterReady ready);

}  // namespace qv::platform::gtk
