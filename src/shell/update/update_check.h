// The update check's decisions that need no network: the walk over the endpoints'
// answers, and the confirmation dialog's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/update/release_manifest.h"

namespace qv {

// Fed with each endpoint's outcome in configured order until it reports that the search is
// over (or the endpoints run out); then finish() gives the check's result.
class ReleaseSearch {
 public:
  // A transport failure (no connection, TLS failure and the like): remembered as the last
  // error; the search goes on.
  void transport_failed(std::string error);

  // A response. A status outside 200-299 is skipped; 204 ends the search with nothing; any other
  // success is parsed as a manifest: an invalid one is remembered as the last error, a valid one
  // ends the search and clears the last error. Returns true when the search is over.
  bool response(int status, std::string_view body);

  bool done() const { return done_; }

  // The manifest; nothing after a 204; else the last error, or kNoValidRelease.
  Result<std::optional<ReleaseManifest>> finish() const;

 private:
  bool done_ = false;
  std::optional<ReleaseManifest> manifest_;
  std::optional<std::string> last_error_;
};

// "Доступна версия <version> (сейчас установлена <current>).\n\nОбновить приложение сейчас? ..."
std::string update_dialog_text(std::string_view version, std::string_view current_version);

}  // namespace qv
