// What a portal user expects of the window, as of a browser tab: reload, zoom, print, find, and
// going back and forward. One table for every backend: a backend reads its engine's keyboard or
// mouse event into a KeyPress or a MouseButton, asks here, and carries the action out. Every key
// is the page's first: a backend acts only on a key the page left alone (no preventDefault).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace qv::platform {

enum class WindowAction {
  kReload,
  kReloadBypassingCache,
  kZoomIn,
  kZoomOut,
  kZoomReset,
  kPrint,
  kFind,
  // The next or previous match of what the find bar looks for (the bar opens if it is closed).
  kFindNext,
  kFindPrevious,
  kGoBack,
  kGoForward,
};

// The keys the table knows, by their meaning on a Latin layout. A backend whose user types with
// another layout (Cyrillic, say) reports the Latin meaning of the key pressed, as browsers do,
// so that Ctrl+R reloads whatever layout is active.
enum class Key {
  kOther,
  kF5,
  kR,
  kP,
  kF,
  kF3,
  kG,
  kPlus,   // "+" or "=", on the main keyboard or the keypad
  kMinus,  // "-" or "_", on the main keyboard or the keypad
  kZero,   // "0" on the main keyboard or the keypad
  kLeft,
  kRight,
  kBrowserBack,  // a keyboard's own keys for these
  kBrowserForward,
  kBrowserRefresh,
};

struct KeyPress {
  Key key = Key::kOther;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  // The Windows or Command key: the desktop's, never the window's.
  bool super = false;
};

std::optional<WindowAction> window_action_for_key(const KeyPress& press);

enum class MouseButton { kBack, kForward };
WindowAction window_action_for_button(MouseButton button);

// Ctrl and the wheel: up (`delta_y` < 0, away from the user) zooms in, as in browsers.
std::optional<WindowAction> window_action_for_ctrl_wheel(double delta_y);

// The zoom steps browsers use, from 25 % to 500 %.
inline constexpr double kZoomLevels[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                         1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// The level after `action` (kZoomIn, kZoomOut or kZoomReset) from `current`: the next step above
// or below it (a level between steps goes to the nearer step that way), no further than the
// first and last steps; any other action leaves `current` as it is.
double zoom_level_after(WindowAction action, double current);

// The zoom level kept for a window in the profile folder, as text, and read back; a record that
// is not one (damaged, edited by hand, out of range) reads as nothing, and the window starts at
// 100 %.
std::string zoom_record(double level);
std::optional<double> read_zoom_record(std::string_view text);

// The name of the file in the profile folder that keeps the zoom of the window labelled
// `window_label`; nothing for a label that could not be a plain file name there (nothing is kept
// for that window).
std::optional<std::string> zoom_record_file_name(std::string_view window_label);

// A window's zoom as kept across starts: it starts at the kept level (100 % without a readable
// record) and says what to write only when the level really changes, so that starting, or
// stepping back to the level kept, writes nothing.
class KeptZoom {
 public:
  // `record` is the file's text, nothing when there was no file or it could not be read.
  explicit KeptZoom(const std::optional<std::string>& record);
  double level() const { return level_; }
  // The record to write for the window now at `level`, which becomes the kept one; nothing when
  // it is the level kept already.
  std::optional<std::string> change_to(double level);

 private:
  double level_;
};

// What the window's own find bar says, in the portal's language.
inline constexpr std::string_view kFindBarPlaceholder = "Найти на странице";
inline constexpr std::string_view kFindBarPrevious = "Предыдущее";
inline constexpr std::string_view kFindBarNext = "Следующее";
inline constexpr std::string_view kFindBarClose = "Закрыть";
// The most matches a search counts and highlights; past it the bar says only that there are more.
inline constexpr unsigned kMaxFindMatches = 1000;
// The bar's word on a search that found `matches` (more than kMaxFindMatches: more than it
// counts): "Совпадений: 12", "Не найдено".
std::string find_matches_text(unsigned long long matches);

// The engine's developer tools (the inspector, its keys and its context menu item) are off unless
// this environment variable is "1": a way in for whoever diagnoses a portal page, never there by
// default.
inline constexpr std::string_view kDeveloperToolsVariable = "QUORVANE_DEVTOOLS";
bool developer_tools_wanted(const std::optional<std::string>& variable);

// The kinds of item an engine's context menu offers, as far as the window tells them apart.
enum class ContextMenuItem {
  kOther,  // anything not named here: the engine's extras, a later version's additions
  kSeparator,
  kCut,
  kCopy,
  kPaste,
  kPasteAsPlainText,
  kDelete,
  kSelectAll,
  kUndo,
  kRedo,
  kEmoji,
  kSpelling,  // a suggested spelling, "no guesses", ignore or learn the word
  kCopyLink,
  kCopyImage,
  kCopyImageAddress,
  kCopyMediaAddress,
  kSaveLink,
  kSaveImage,
  kSaveMedia,
  kGoBack,
  kGoForward,
  kReload,
  kStop,
  kInspect,
  // Each would open a window, or a document, past the navigation policy's judgement.
  kOpenLink,
  kOpenInNewWindow,
  kSavePage,
  kPrint,
};

struct ContextMenuRules {
  // Whether the download rules let the item's target (the link, the image) be saved.
  bool may_save = false;
  bool developer_tools = false;
};

// Which of a context menu's items stay, index for index: editing, copying links and images,
// history and reload; saving only what the download rules would save, the inspector only with
// the developer tools; nothing that opens a window or leaves the navigation policy's judgement,
// and nothing the window does not know. Separators stay only between items that stay.
std::vector<bool> context_menu_items_kept(const std::vector<ContextMenuItem>& items,
                                          const ContextMenuRules& rules);

// WebView2's unlocalized item names ("copyLinkLocation", "openLinkInNewWindow", ...).
ContextMenuItem context_menu_item_named(std::string_view webview2_name);

// Whether going back or forward in the window's history may land on `target`: never on the
// application's built-in pages (the loader, the page-stopped page), which stand before the portal
// and are left behind once it has loaded.
bool may_step_history_to(const Url& target);

}  // namespace qv::platform
