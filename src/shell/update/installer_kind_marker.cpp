#include "shell/update/installer_kind_marker.h"

#include <algorithm>
#include <optional>

namespace qv {
namespace {

#if defined(__GNUC__)
#define QV_KEEP __attribute__((used))
#else
#define QV_KEEP
#endif

// Writable and volatile: kept in the file's data as initialised here, and read from memory on
// every access. Its prefix is spelled out nowhere else in the program.
QV_KEEP volatile char g_installer_kind_marker[kInstallerKindMarkerSize] = "QUORVANE-BUNDLE:";
static_assert(sizeof("QUORVANE-BUNDLE:") == kInstallerKindPrefixSize + 1);

bool is_kind_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The kind a field holds: "" when all NUL, nothing when it is not well formed.
std::optional<std::string> field_kind(std::span<const unsigned char> field) {
  const auto nul = std::find(field.begin(), field.end(), 0);
  if (!std::all_of(field.begin(), nul, is_kind_char)) return std::nullopt;
  if (!std::all_of(nul, field.end(), [](unsigned char c) { return c == 0; })) return std::nullopt;
  return std::string(field.begin(), nul);
}

struct Found {
  std::size_t offset = 0;
  std::string kind;
};

Result<Found> find_marker(std::span<const unsigned char> bytes) {
  const std::string prefix = installer_kind_marker_prefix();
  std::optional<Found> found;
  auto at = bytes.begin();
  while (true) {
    at = std::search(at, bytes.end(), prefix.begin(), prefix.end());
    if (at == bytes.end()) break;
    const auto offset = static_cast<std::size_t>(at - bytes.begin());
    ++at;
    if (bytes.size() - offset < kInstallerKindMarkerSize) continue;
    const auto kind =
        field_kind(bytes.subspan(offset + kInstallerKindPrefixSize, kInstallerKindFieldSize));
    if (!kind) continue;
    if (found) return fail("more than one installer kind marker found");
    found = Found{offset, *kind};
  }
  if (!found) return fail("no installer kind marker found");
  return std::move(*found);
}

}  // namespace

std::string installer_kind_marker() {
  unsigned char field[kInstallerKindFieldSize];
  for (std::size_t i = 0; i < kInstallerKindFieldSize; ++i) {
    field[i] = static_cast<unsigned char>(g_installer_kind_marker[kInstallerKindPrefixSize + i]);
  }
  const auto kind = field_kind(field);
  return kind && !kind->empty() ? *kind : "unknown";
}

std::string installer_kind_marker_prefix() {
  std::string prefix(kInstallerKindPrefixSize, '\0');
  for (std::size_t i = 0; i < kInstallerKindPrefixSize; ++i) prefix[i] = g_installer_kind_marker[i];
  return prefix;
}

bool is_valid_installer_kind(std::string_view kind) {
  return !kind.empty() && kind.size() <= kInstallerKindFieldSize &&
         std::all_of(kind.begin(), kind.end(),
                     [](char c) { return is_kind_char(static_cast<unsigned char>(c)); });
}

Result<std::string> read_installer_kind_marker(std::span<const unsigned char> file_bytes) {
  auto found = find_marker(file_bytes);
  if (!found) return fail(found.error());
  return found->kind.empty() ? std::string("unknown") : std::move(found->kind);
}

Result<std::size_t> write_installer_kind_marker(std::span<unsigned char> file_bytes,
                                                std::string_view kind) {
  if (!is_valid_installer_kind(kind)) {
    return fail("an installer kind is 1 to 11 lower-case ASCII letters and digits");
  }
  const auto found = find_marker(file_bytes);
  if (!found) return fail(found.error());
  const auto field =
      file_bytes.subspan(found->offset + kInstallerKindPrefixSize, kInstallerKindFieldSize);
  std::fill(field.begin(), field.end(), 0);
  std::copy(kind.begin(), kind.end(), field.begin());
  return found->offset;
}

}  // namespace qv
