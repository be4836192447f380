#include "shell/navigation/downloads.h"

#include <array>
#include <cstdint>
#include <span>

#include "base/ascii.h"
#include "shell/navigation/navigation_policy.h"

namespace qv {
namespace {

// Suffixes whose files a desktop runs, installs, or hands to an interpreter when the user opens
// them, with no more than a confirmation in between. The executable bit alone is not enough of a
// guard (downloads never get it): a desktop entry is launched after one "trust" click, an
// installed Java or Wine runs a .jar or an .exe as it is, and an image launcher offers to run an
// AppImage. Both desktops the shell is built for count: the Linux one (desktop entries, shell and
// interpreter scripts, self-extracting and image installers, Java, Flatpak and package files)
// and Windows (programs, installers, script hosts, shortcuts, registry and setup files).
// Compared without case.
constexpr std::array<std::string_view, 52> kRunnableSuffixes{
    // Linux desktops
    "desktop", "sh", "bash", "zsh", "csh", "ksh", "fish", "py", "pyw", "pyc", "pl", "rb", "run",
    "bin", "appimage", "jar", "jnlp", "flatpakref", "flatpakrepo", "deb", "rpm",
    // Windows
    "exe", "com", "scr", "pif", "cpl", "msi", "msp", "msix", "msixbundle", "appx", "appxbundle",
    "bat", "cmd", "vbs", "vbe", "js", "jse", "wsf", "wsh", "ps1", "psm1", "hta", "lnk", "url",
    "reg", "inf", "scf", "application", "appref-ms", "settingcontent-ms", "library-ms"};

// Names Windows gives to devices, whatever suffix follows them.
constexpr std::array<std::string_view, 22> kDeviceNames{
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

constexpr std::string_view kTextSuffix = ".txt";
constexpr std::string_view kFallbackName = "download";
constexpr std::size_t kMaxBytes = 200;       // well below the 255 bytes of a file name, for " (n)"
constexpr std::size_t kMaxSuffixBytes = 32;  // a longer "suffix" is part of the name

// The code point at the start of `text` and its length in bytes; length 1 and no code point for
// an ill-formed sequence (overlong forms, surrogates and values above U+10FFFF included).
struct Decoded {
  std::int32_t code_point;  // -1 when ill-formed
  std::size_t length;
};

Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length = 0;
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    value = first & 0x1F;
    minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    value = first & 0x0F;
    minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    value = first & 0x07;
    minimum = 0x10000;
  } else {
    return {-1, 1};
  }
  if (text.size() < length) return {-1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {-1, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {-1, 1};
  return {value, length};
}

bool is_unsafe(std::int32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      break;
  }
  return c == 0x061C ||  // Arabic letter mark
         (c >= 0x200B &&
          c <= 0x200F) ||  // zero-width characters, left-to-right and right-to-left marks
         (c >= 0x202A && c <= 0x202E) ||  // embeddings and overrides
         (c >= 0x2060 && c <= 0x2064) ||  // word joiner and invisible operators
         (c >= 0x2066 && c <= 0x2069) ||  // isolates
         c == 0xFEFF;                     // zero-width no-break space
}

std::string replace_unsafe(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Decoded d = decode(text);
    if (d.code_point < 0 || is_unsafe(d.code_point)) {
      out.push_back('_');
    } else {
      out.append(text.substr(0, d.length));
    }
    text.remove_prefix(d.length);
  }
  return out;
}

std::string_view trim_dots_and_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(". ") - first + 1);
}

// The prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view cut_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The last suffix with its dot ("" when there is none, or when it is too long to be one).
std::string_view last_suffix(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxSuffixBytes) return {};
  return name.substr(dot);
}

bool is_listed(std::string_view word, std::span<const std::string_view> list) {
  const std::string lower = ascii_lowercase(word);
  for (std::string_view entry : list) {
    if (entry == lower) return true;
  }
  return false;
}

// ".txt" for a name whose last suffix runs something, else nothing.
std::string_view text_suffix_for(std::string_view name) {
  const std::string_view suffix = last_suffix(name);
  return !suffix.empty() && is_listed(suffix.substr(1), kRunnableSuffixes) ? kTextSuffix
                                                                           : std::string_view();
}

}  // namespace

DownloadDecision decide_download(const Url& url, const std::optional<Url>& initiator,
                                 const Url& portal) {
  const bool asked_by_portal = initiator && is_same_origin(*initiator, portal);
  if (url.scheme() == "blob") {
    // The engine names no initiator for blob: URLs; the origin inside says who made the blob.
    const std::optional<Url> inner = Url::parse(url.path());
    const bool made_by_portal = inner && is_same_origin(*inner, portal);
    return made_by_portal && (!initiator || asked_by_portal) ? DownloadDecision::Save
                                                             : DownloadDecision::Cancel;
  }
  return asked_by_portal && is_same_origin(url, portal) ? DownloadDecision::Save
                                                        : DownloadDecision::Cancel;
}

std::string safe_download_file_name(std::string_view suggested) {
  const std::size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);

  const std::string replaced = replace_unsafe(suggested);
  std::string name(trim_dots_and_spaces(replaced));
  if (name.empty()) name = kFallbackName;

  if (is_listed(std::string_view(name).substr(0, name.find('.')), kDeviceNames)) {
    name.insert(0, "_");
  }
  if (name.size() + text_suffix_for(name).size() > kMaxBytes) {
    // Room for ".txt" either way: cutting can bring a runnable suffix to the end.
    const std::string suffix(last_suffix(name));
    name = std::string(cut_bytes(name, kMaxBytes - kTextSuffix.size() - suffix.size())) + suffix;
    name.resize(name.find_last_not_of(". ") + 1);
  }
  name += text_suffix_for(name);
  return name;
}

}  // namespace qv
