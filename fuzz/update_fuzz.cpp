// libFuzzer target: arbitrary bytes through the update core's parsers: the release manifest (and
// the decision on it), the minisign public key and signature (and verification), the
// signed-version rule, the RFC 3339 check, the installer kind with ZIP extraction, the request
// URL template and Windows argument quoting. The first byte chooses the parser; a crash, an
// over-read (the sanitisers) or a broken invariant stops the run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/minisign.h"
#include "base/rfc3339.h"
#include "base/semver.h"
#include "shell/update/release_manifest.h"
#include "shell/update/update_check.h"
#include "shell/update/update_install.h"
#include "shell/update/update_request.h"
#include "shell/update/update_signature.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

const qv::SemVer& running_version() {
  static const qv::SemVer version = *qv::SemVer::parse("0.1.9");
  return version;
}

void manifest(std::string_view text) {
  qv::ReleaseSearch search;
  search.response(200, text);
  const auto result = search.finish();
  if (!result || !result->has_value()) return;
  for (const char* kind : {"nsis", "unknown"}) {
    const auto update = qv::evaluate_release(
        **result, qv::RunningCopy{"0.1.9", running_version(), "windows", "x86_64", kind});
    // An offered version is strictly greater and printed back parseable.
    if (update && update->has_value()) {
      const auto offered = qv::SemVer::parse((*update)->version);
      require(offered.has_value());
      require(qv::compare_with_build(*offered, running_version()) > 0);
    }
  }
}

void minisign(std::string_view text, std::span<const unsigned char> data) {
  const auto key = qv::parse_minisign_public_key(text);
  const auto signature = qv::parse_minisign_signature(text);
  (void)qv::parse_minisign_public_key_base64(text);
  (void)qv::parse_minisign_signature_base64(text);
  if (signature) {
    const qv::MinisignPublicKey some_key{signature->key_id, {}};
    const auto verified = qv::minisign_verify(key ? *key : some_key, *signature, data);
    if (verified) require(*verified == signature->trusted_comment);
  }
  (void)qv::check_signed_version(text, "0.2.0");
}

void installer(std::span<const unsigned char> bytes) {
  const auto taken = qv::take_installer(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  if (taken) {
    require(taken->bytes.size() <= bytes.size() ||
            qv::detect_package_format(bytes).value() == qv::PackageFormat::Zip);
  }
}

void text_helpers(std::string_view text) {
  if (qv::is_rfc3339_date_time(text)) require(text.size() >= 20);
  (void)qv::update_request_url(
      text, qv::RunningCopy{"0.1.9", running_version(), "linux", "x86_64", "deb"});
  const std::string quoted = qv::quote_windows_argument(text);
  require(!quoted.empty());
  (void)qv::msi_launch(text, std::vector<std::string>{std::string(text)}, text).parameters();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const unsigned char> rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 4) {
    case 0:
      manifest(text);
      break;
    case 1:
      minisign(text, rest.first(rest.size() / 2));
      break;
    case 2:
      installer(rest);
      break;
    default:
      text_helpers(text);
      break;
  }
  return 0;
}
