// The product's web content compiled into the program: the loader page's files (served as the
// built-in pages) and the bridge script run in every top-level document.
#pragma once

#include <span>
#include <string_view>

#include "base/embedded.h"

namespace qv::embedded {
// The loader page's files, Brotli-compressed, keyed "/index.html", "/assets/...".
extern const std::span<const EmbeddedFile> loader_files;
// The bridge script, keyed "/bridge.js".
extern const std::span<const EmbeddedFile> shell_page_scripts;
}  // namespace qv::embedded

namespace qv {

inline std::string_view bridge_script() {
  return embedded::as_text(embedded::shell_page_scripts.front());
}

}  // namespace qv
