#include "shell/update/release_manifest.h"

#include "base/rfc3339.h"
#include "base/url.h"
#include "shell/update/update_texts.h"

namespace qv {
namespace {

using Json = nlohmann::json;

// The member, or nothing when it is absent or null.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) {
    return fail(std::string("invalid type for `") + key + "`: expected a string");
  }
  return std::optional<std::string>(value->get<std::string>());
}

Result<SemVer> parse_version(const Json& manifest) {
  const char* key = "version";
  const Json* value = member(manifest, key);
  if (!value) {
    key = "name";
    value = member(manifest, key);
  }
  if (!value) return fail("missing field `version`");
  if (!value->is_string()) {
    return fail(std::string("invalid type for `") + key + "`: expected a string");
  }
  std::string_view text = value->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  auto version = SemVer::parse(text);
  if (!version) {
    return fail(std::string("invalid value for `") + key + "`: " + version.error());
  }
  return std::move(*version);
}

Result<std::string> absolute_url(const Json& value, std::string_view what) {
  if (!value.is_string()) {
    return fail("invalid type for " + std::string(what) + ": expected a string");
  }
  const auto url = Url::parse(value.get_ref<const std::string&>());
  if (!url) return fail("invalid value for " + std::string(what) + ": not an absolute URL");
  return url->href();
}

Result<ReleasePlatform> parse_platform_entry(const std::string& key, const Json& entry) {
  const std::string where = "`platforms` entry `" + key + "`";
  if (!entry.is_object()) return fail("invalid type for " + where + ": expected an object");
  const Json* url = member(entry, "url");
  if (!url) return fail("missing field `url` in " + where);
  auto url_text = absolute_url(*url, "`url` in " + where);
  if (!url_text) return fail(url_text.error());
  const Json* signature = member(entry, "signature");
  if (!signature) return fail("missing field `signature` in " + where);
  if (!signature->is_string()) {
    return fail("invalid type for `signature` in " + where + ": expected a string");
  }
  return ReleasePlatform{std::move(*url_text), signature->get<std::string>()};
}

std::string quoted_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"' + keys[i] + '"';
  }
  return out + "]";
}

}  // namespace

Result<ReleaseManifest> release_manifest_from_json(const nlohmann::json& manifest) {
  if (!manifest.is_object()) return fail("the release manifest is not a JSON object");
  ReleaseManifest out;

  auto version = parse_version(manifest);
  if (!version) return fail(version.error());
  out.version = std::move(*version);

  auto notes = optional_string(manifest, "notes");
  if (!notes) return fail(notes.error());
  out.notes = std::move(*notes);

  auto pub_date = optional_string(manifest, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
    return fail("invalid value for `pub_date`: expected an RFC 3339 date-time");
  }
  out.pub_date = std::move(*pub_date);

  if (const Json* platforms = member(manifest, "platforms")) {
    if (!platforms->is_object()) return fail("invalid type for `platforms`: expected an object");
    std::map<std::string, ReleasePlatform> entries;
    for (const auto& [key, entry] : platforms->items()) {
      auto parsed = parse_platform_entry(key, entry);
      if (!parsed) return fail(parsed.error());
      entries.emplace(key, std::move(*parsed));
    }
    out.platforms = std::move(entries);
    return out;
  }

  const Json* url = member(manifest, "url");
  if (!url) return fail(kManifestUrlMissing);
  auto url_text = absolute_url(*url, "`url`");
  if (!url_text) return fail(url_text.error());
  const Json* signature = member(manifest, "signature");
  if (!signature) return fail(kManifestSignatureMissing);
  if (!signature->is_string()) return fail("invalid type for `signature`: expected a string");
  out.any_platform = ReleasePlatform{std::move(*url_text), signature->get<std::string>()};
  return out;
}

Result<ReleaseManifest> parse_release_manifest(std::string_view json_text) {
  const Json manifest = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded()) return fail("the release manifest is not valid JSON");
  return release_manifest_from_json(manifest);
}

std::vector<std::string> release_platform_keys(std::string_view target, std::string_view arch,
                                               std::string_view installer_kind) {
  const std::string platform = std::string(target) + "-" + std::string(arch);
  std::vector<std::string> keys;
  if (!installer_kind.empty() && installer_kind != "unknown") {
    keys.push_back(platform + "-" + std::string(installer_kind));
  }
  keys.push_back(platform);
  return keys;
}

Result<ReleasePlatform> select_release_platform(const ReleaseManifest& manifest,
                                                std::string_view target, std::string_view arch,
                                                std::string_view installer_kind) {
  if (!manifest.platforms) {
    if (manifest.any_platform) return *manifest.any_platform;
    return fail(kManifestUrlMissing);  // not produced by parse_release_manifest
  }
  const auto keys = release_platform_keys(target, arch, installer_kind);
  for (const auto& key : keys) {
    if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end()) {
      return it->second;
    }
  }
  return fail("None of the fallback platforms `" + quoted_list(keys) +
              "` were found in the response `platforms` object");
}

bool is_newer_version(const SemVer& offered, const SemVer& running) {
  return compare_with_build(offered, running) > 0;
}

Result<std::optional<AvailableUpdate>> evaluate_release(const ReleaseManifest& manifest,
                                                        const RunningCopy& running) {
  if (!is_newer_version(manifest.version, running.semantic_version)) {
    return std::optional<AvailableUpdate>();
  }
  auto platform =
      select_release_platform(manifest, running.target, running.arch, running.installer_kind);
  if (!platform) return fail(platform.error());
  AvailableUpdate update;
  update.version = manifest.version.to_string();
  update.current_version = running.version;
  update.download_url = std::move(platform->url);
  update.signature = std::move(platform->signature);
  update.notes = manifest.notes;
  update.pub_date = manifest.pub_date;
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace qv
