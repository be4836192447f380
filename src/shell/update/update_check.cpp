#include "shell/update/update_check.h"

#include "shell/update/update_texts.h"

namespace qv {

void ReleaseSearch::transport_failed(std::string error) {
  if (done_) return;
  last_error_ = std::move(error);
}

bool ReleaseSearch::response(int status, std::string_view body) {
  if (done_) return true;
  if (status < 200 || status > 299) return false;
  if (status == 204) {
    done_ = true;
    return true;
  }
  auto manifest = parse_release_manifest(body);
  if (!manifest) {
    last_error_ = std::move(manifest.error());
    return false;
  }
  manifest_ = std::move(*manifest);
  last_error_.reset();
  done_ = true;
  return true;
}

Result<std::optional<ReleaseManifest>> ReleaseSearch::finish() const {
  if (manifest_) return manifest_;
  if (done_) return std::optional<ReleaseManifest>();  // 204: no update
  if (last_error_) return fail(*last_error_);
  return fail(kNoValidRelease);
}

std::string update_dialog_text(std::string_view version, std::string_view current_version) {
  return "Доступна версия " + std::string(version) + " (сейчас установлена " +
         std::string(current_version) +
         ").\n\nОбновить приложение сейчас? После установки оно перезапустится.";
}

}  // namespace qv
