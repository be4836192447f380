// Domain to ASCII: UTS 46 processing through ICU, with the URL Standard's options and checks.
#include <unicode/uidna.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "base/url.h"
#include "base/url_host.h"

namespace qv {
namespace {

struct UidnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaClose>;

// CheckBidi and CheckJoiners on, nontransitional processing; ICU has no switch for CheckHyphens,
// so its hyphen findings are filtered out below when not strict.
UidnaPtr open_uts46(bool be_strict) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (be_strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  UidnaPtr idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// ICU's UTS 46 objects are immutable after opening and safe to share between threads.
const UIDNA* uts46(bool be_strict) {
  static const UidnaPtr lenient = open_uts46(false);
  static const UidnaPtr strict = open_uts46(true);
  return be_strict ? strict.get() : lenient.get();
}

// Findings that only CheckHyphens and VerifyDnsLength would report; both are off unless strict.
constexpr std::uint32_t kLenientErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

bool is_ascii(std::string_view domain) {
  return std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr) return std::nullopt;
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
    return std::nullopt;
  }
  const auto length = static_cast<std::int32_t>(domain.size());
  std::string out(std::max<std::size_t>(domain.size() * 2, 64), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) errors &= ~kLenientErrors;
    if (errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::optional<std::string> result;
  // For web compatibility an ASCII domain is only lower-cased when not strict, whatever UTS 46
  // would say of it (an "xn--" label that is not valid Punycode is kept as it is).
  if (!be_strict && is_ascii(domain)) {
    result.emplace(domain);
    std::ranges::transform(*result, result->begin(), ascii_lower);
  } else {
    result = uts46_to_ascii(domain, be_strict);
  }
  if (!result || result->empty()) return std::nullopt;
  if (std::ranges::any_of(*result, is_forbidden_domain_code_point)) return std::nullopt;
  return result;
}

}  // namespace qv
