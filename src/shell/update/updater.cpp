/*
 * Asks the configured endpoints for a release and later fetches the chosen installer into memory.
 * create gathers settings and paths once; check_for_update and download_update only read that
 * state, the first yielding the AvailableUpdate whose URL, signature and version the second relies
 * on.
 */
#include "shell/update/updater.h"

#include <string_view>
#include <utility>

#include "shell/update/update_check.h"
#include "shell/update/update_request.h"
#include "shell/update/update_signature.h"
#include "shell/update/update_texts.h"

namespace qv {

Result<Updater> Updater::create(const platform::UpdateSettings& settings,
                                UpdaterEnvironment environment,
                                std::shared_ptr<platform::HttpClient> http) {
  if (settings.endpoints.empty()) return fail(kUpdaterNoEndpoints);
  if (!environment.executable_path) return fail(environment.executable_path.error());
  if (!environment.temporary_directory) return fail(kUpdaterNoExtractPath);
  Updater updater;
  updater.endpoints_ = settings.endpoints;
  updater.public_key_ = settings.pubkey;
  // Copied out before the next line moves the environment away.
  updater.extract_directory_ = *environment.temporary_directory;
  updater.environment_ = std::move(environment);
  updater.http_ = std::move(http);
  return updater;
}

Result<std::optional<AvailableUpdate>> Updater::check_for_update() const {
  ReleaseSearch search;
  // An endpoint that gives no valid URL ends the whole check, while a transport failure is only
  // recorded and the next endpoint tried. A true from search.response stops the loop early; either
  // way finish() gives the outcome.
  for (const std::string& endpoint : endpoints_) {
    auto url = update_request_url(endpoint, environment_.running);
    if (!url) return fail(std::move(url.error()));
    auto response = http_->get({url->href(), {{"Accept", "application/json"}}, kMaxManifestBytes});
    if (!response) {
      search.transport_failed(std::move(response.error()));
      continue;
    }
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                                response->body.size());
    if (search.response(response->status, body)) break;
  }
  auto manifest = search.finish();
  if (!manifest) return fail(std::move(manifest.error()));
  if (!*manifest) return std::optional<AvailableUpdate>();
  return evaluate_release(**manifest, environment_.running);
}

Result<Installer> Updater::download_update(const AvailableUpdate& update) const {
  auto response = http_->get(
      {update.download_url, {{"Accept", "application/octet-stream"}}, kMaxDownloadBytes});
  if (!response) return fail(std::move(response.error()));
  // Tested before the signature, so that an error page is reported by its status, 404 for example,
  // and not as a bad signature.
  if (response->status < 200 || response->status > 299) {
    return fail(download_status_error(response->status));
  }
  if (auto verified = verify_update(public_key_, update.signature, response->body, update.version);
      !verified) {
    return fail(std::move(verified.error()));
  }
  // The body is given away only here, after verification has read it in place.
  return take_installer(std::move(response->body));
}

}  // namespace qv
