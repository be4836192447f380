#include "platform/window_actions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/local_content.h"

namespace qv::platform {
namespace {

// Levels closer than this are the same step: 0.67 and 2/3 alike.
constexpr double kSameStep = 0.005;

}  // namespace

std::optional<WindowAction> window_action_for_key(const KeyPress& press) {
  // Super belongs to the desktop; Ctrl+Alt is AltGr on many layouts, which types characters.
  if (press.super || (press.ctrl && press.alt)) return std::nullopt;
  const bool plain_ctrl = press.ctrl && !press.alt;
  const bool alt_only = press.alt && !press.ctrl && !press.shift;
  const bool bare = !press.ctrl && !press.alt;
  switch (press.key) {
    case Key::kF5:
      if (bare) return press.shift ? WindowAction::kReloadBypassingCache : WindowAction::kReload;
      // Ctrl+F5 reloads without the cache in every browser.
      if (plain_ctrl && !press.shift) return WindowAction::kReloadBypassingCache;
      return std::nullopt;
    case Key::kBrowserRefresh:
      if (bare) return press.shift ? WindowAction::kReloadBypassingCache : WindowAction::kReload;
      return std::nullopt;
    case Key::kR:
      if (!plain_ctrl) return std::nullopt;
      return press.shift ? WindowAction::kReloadBypassingCache : WindowAction::kReload;
    case Key::kPlus:
      // "+" takes Shift on most layouts; "=" beside it does not: both zoom in.
      return plain_ctrl ? std::optional(WindowAction::kZoomIn) : std::nullopt;
    case Key::kMinus:
      return plain_ctrl ? std::optional(WindowAction::kZoomOut) : std::nullopt;
    case Key::kZero:
      return plain_ctrl && !press.shift ? std::optional(WindowAction::kZoomReset) : std::nullopt;
    case Key::kP:
      return plain_ctrl && !press.shift ? std::optional(WindowAction::kPrint) : std::nullopt;
    case Key::kF:
      return plain_ctrl && !press.shift ? std::optional(WindowAction::kFind) : std::nullopt;
    case Key::kF3:
      if (!bare) return std::nullopt;
      return press.shift ? WindowAction::kFindPrevious : WindowAction::kFindNext;
    case Key::kG:
      if (!plain_ctrl) return std::nullopt;
      return press.shift ? WindowAction::kFindPrevious : WindowAction::kFindNext;
    case Key::kLeft:
      return alt_only ? std::optional(WindowAction::kGoBack) : std::nullopt;
    case Key::kRight:
      return alt_only ? std::optional(WindowAction::kGoForward) : std::nullopt;
    case Key::kBrowserBack:
      return bare && !press.shift ? std::optional(WindowAction::kGoBack) : std::nullopt;
    case Key::kBrowserForward:
      return bare && !press.shift ? std::optional(WindowAction::kGoForward) : std::nullopt;
    case Key::kOther:
      break;
  }
  return std::nullopt;
}

WindowAction window_action_for_button(MouseButton button) {
  return button == MouseButton::kBack ? WindowAction::kGoBack : WindowAction::kGoForward;
}

std::optional<WindowAction> window_action_for_ctrl_wheel(double delta_y) {
  if (delta_y < 0) return WindowAction::kZoomIn;
  if (delta_y > 0) return WindowAction::kZoomOut;
  return std::nullopt;
}

double zoom_level_after(WindowAction action, double current) {
  const auto first = std::begin(kZoomLevels);
  const auto last = std::end(kZoomLevels);
  switch (action) {
    case WindowAction::kZoomReset:
      return 1.0;
    case WindowAction::kZoomIn: {
      const auto next =
          std::find_if(first, last, [&](double l) { return l > current + kSameStep; });
      return next == last ? *(last - 1) : *next;
    }
    case WindowAction::kZoomOut: {
      const auto next =
          std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first),
                       [&](double l) { return l < current - kSameStep; });
      return next == std::make_reverse_iterator(first) ? *first : *next;
    }
    default:
      return current;
  }
}

std::string zoom_record(double level) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g\n", level);
  return text;
}

std::optional<double> read_zoom_record(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  double level = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(level)) {
    return std::nullopt;
  }
  if (level < kZoomLevels[0] - kSameStep || level > std::end(kZoomLevels)[-1] + kSameStep) {
    return std::nullopt;
  }
  return level;
}

std::optional<std::string> zoom_record_file_name(std::string_view window_label) {
  // A short, plain name on every file system, and never one of the engine's own entries.
  if (window_label.empty() || window_label.size() > 64) return std::nullopt;
  for (const char c : window_label) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) return std::nullopt;
  }
  return "zoom-" + std::string(window_label);
}

KeptZoom::KeptZoom(const std::optional<std::string>& record)
    : level_(record ? read_zoom_record(*record).value_or(1.0) : 1.0) {}

std::optional<std::string> KeptZoom::change_to(double level) {
  if (std::abs(level - level_) < kSameStep) return std::nullopt;
  level_ = level;
  return zoom_record(level);
}

std::string find_matches_text(unsigned long long matches) {
  if (matches == 0) return "Не найдено";
  if (matches > kMaxFindMatches) return "Совпадений: больше " + std::to_string(kMaxFindMatches);
  return "Совпадений: " + std::to_string(matches);
}

bool developer_tools_wanted(const std::optional<std::string>& variable) {
  return variable && *variable == "1";
}

namespace {

bool keeps(ContextMenuItem item, const ContextMenuRules& rules) {
  switch (item) {
    case ContextMenuItem::kCut:
    case ContextMenuItem::kCopy:
    case ContextMenuItem::kPaste:
    case ContextMenuItem::kPasteAsPlainText:
    case ContextMenuItem::kDelete:
    case ContextMenuItem::kSelectAll:
    case ContextMenuItem::kUndo:
    case ContextMenuItem::kRedo:
    case ContextMenuItem::kEmoji:
    case ContextMenuItem::kSpelling:
    case ContextMenuItem::kCopyLink:
    case ContextMenuItem::kCopyImage:
    case ContextMenuItem::kCopyImageAddress:
    case ContextMenuItem::kCopyMediaAddress:
    case ContextMenuItem::kGoBack:
    case ContextMenuItem::kGoForward:
    case ContextMenuItem::kReload:
    case ContextMenuItem::kStop:
      return true;
    case ContextMenuItem::kSaveLink:
    case ContextMenuItem::kSaveImage:
    case ContextMenuItem::kSaveMedia:
      return rules.may_save;
    case ContextMenuItem::kInspect:
      return rules.developer_tools;
    case ContextMenuItem::kSeparator:  // judged by its neighbours
    case ContextMenuItem::kOther:
    case ContextMenuItem::kOpenLink:
    case ContextMenuItem::kOpenInNewWindow:
    case ContextMenuItem::kSavePage:
    case ContextMenuItem::kPrint:
      break;
  }
  return false;
}

}  // namespace

std::vector<bool> context_menu_items_kept(const std::vector<ContextMenuItem>& items,
                                          const ContextMenuRules& rules) {
  std::vector<bool> kept(items.size(), false);
  // A separator stays when an item that stays comes before it (since the last kept separator)
  // and another comes after it.
  const std::size_t none = items.size();
  std::size_t pending_separator = none;
  bool kept_before = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == ContextMenuItem::kSeparator) {
      if (kept_before && pending_separator == none) pending_separator = i;
      continue;
    }
    if (!keeps(items[i], rules)) continue;
    kept[i] = true;
    if (pending_separator != none) kept[pending_separator] = true;
    pending_separator = none;
    kept_before = true;
  }
  return kept;
}

ContextMenuItem context_menu_item_named(std::string_view name) {
  struct Named {
    std::string_view name;
    ContextMenuItem item;
  };
  static constexpr Named kNames[] = {
      {"cut", ContextMenuItem::kCut},
      {"copy", ContextMenuItem::kCopy},
      {"paste", ContextMenuItem::kPaste},
      {"pasteAndMatchStyle", ContextMenuItem::kPasteAsPlainText},
      {"selectAll", ContextMenuItem::kSelectAll},
      {"undo", ContextMenuItem::kUndo},
      {"redo", ContextMenuItem::kRedo},
      {"emoji", ContextMenuItem::kEmoji},
      {"spellCheck", ContextMenuItem::kSpelling},
      {"copyLinkLocation", ContextMenuItem::kCopyLink},
      {"copyImage", ContextMenuItem::kCopyImage},
      {"copyImageLocation", ContextMenuItem::kCopyImageAddress},
      {"copyVideoLocation", ContextMenuItem::kCopyMediaAddress},
      {"copyAudioLocation", ContextMenuItem::kCopyMediaAddress},
      {"saveLinkAs", ContextMenuItem::kSaveLink},
      {"saveImageAs", ContextMenuItem::kSaveImage},
      {"saveMediaAs", ContextMenuItem::kSaveMedia},
      {"back", ContextMenuItem::kGoBack},
      {"forward", ContextMenuItem::kGoForward},
      {"reload", ContextMenuItem::kReload},
      {"inspectElement", ContextMenuItem::kInspect},
      {"openLinkInNewWindow", ContextMenuItem::kOpenInNewWindow},
      {"openImageInNewWindow", ContextMenuItem::kOpenInNewWindow},
      {"openVideoInNewWindow", ContextMenuItem::kOpenInNewWindow},
      {"openAudioInNewWindow", ContextMenuItem::kOpenInNewWindow},
      {"saveAs", ContextMenuItem::kSavePage},
      {"print", ContextMenuItem::kPrint},
  };
  for (const Named& named : kNames) {
    if (named.name == name) return named.item;
  }
  return ContextMenuItem::kOther;
}

bool may_step_history_to(const Url& target) {
  return !is_local_content_origin(target);
}

}  // namespace qv::platform
