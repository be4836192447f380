/*
 * Checks the decisions behind a browser-like window without opening one: which key, button or
 * wheel turn means which action, what zoom level follows and how it is kept between starts, what
 * the find bar says, which context menu items survive, and where history may step. Input is turned
 * into a WindowAction first, and the zoom actions then feed the level calculation, whose result is
 * what a kept record stores as text. Most tests are tables of plain values; the kept zoom test is
 * the one where the order of calls matters, because the object remembers its last level.
 */
#include "platform/window_actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web_constants.h"

namespace qv::platform {
namespace {

// One key press and its action; no action means the press is left to the page or the desktop.
struct KeyCase {
  const char* what;
  KeyPress press;
  std::optional<WindowAction> expected;
};

// The four flags are positional: Ctrl, Shift, Alt, Super. All are bool, so a changed member order
// in KeyPress would still compile and quietly turn these rows into other keys.
KeyPress ctrl(Key key, bool shift = false) {
  return {key, true, shift, false, false};
}
KeyPress alt(Key key) {
  return {key, false, false, true, false};
}
KeyPress bare(Key key, bool shift = false) {
  return {key, false, shift, false, false};
}

// Modifiers have to match, not merely include the right one. Shift picks a variant for reload and
// find, is tolerated for plus and minus because some layouts need it to type them, and cancels
// zero, print and find. Ctrl with Alt, or Super with anything, gives no action.
TEST(WindowActionForKey, TheBrowsersKeysAndNothingNearThem) {
  const std::vector<KeyCase> cases = {
      {"F5", bare(Key::kF5), WindowAction::kReload},
      {"Shift+F5", bare(Key::kF5, true), WindowAction::kReloadBypassingCache},
      {"Ctrl+F5", ctrl(Key::kF5), WindowAction::kReloadBypassingCache},
      {"Alt+F5", alt(Key::kF5), std::nullopt},
      {"Ctrl+R", ctrl(Key::kR), WindowAction::kReload},
      {"Ctrl+Shift+R", ctrl(Key::kR, true), WindowAction::kReloadBypassingCache},
      {"R alone types", bare(Key::kR), std::nullopt},
      {"Refresh key", bare(Key::kBrowserRefresh), WindowAction::kReload},
      {"Ctrl+=", ctrl(Key::kPlus), WindowAction::kZoomIn},
      {"Ctrl+Shift+= is Ctrl++", ctrl(Key::kPlus, true), WindowAction::kZoomIn},
      {"Ctrl+-", ctrl(Key::kMinus), WindowAction::kZoomOut},
      {"Ctrl+_", ctrl(Key::kMinus, true), WindowAction::kZoomOut},
      {"Ctrl+0", ctrl(Key::kZero), WindowAction::kZoomReset},
      {"Ctrl+Shift+0", ctrl(Key::kZero, true), std::nullopt},
      {"+ alone types", bare(Key::kPlus), std::nullopt},
      {"Ctrl+P", ctrl(Key::kP), WindowAction::kPrint},
      {"Ctrl+Shift+P", ctrl(Key::kP, true), std::nullopt},
      {"Ctrl+F", ctrl(Key::kF), WindowAction::kFind},
      {"Ctrl+Shift+F", ctrl(Key::kF, true), std::nullopt},
      {"F3", bare(Key::kF3), WindowAction::kFindNext},
      {"Shift+F3", bare(Key::kF3, true), WindowAction::kFindPrevious},
      {"Ctrl+F3", ctrl(Key::kF3), std::nullopt},
      {"Alt+F3", alt(Key::kF3), std::nullopt},
      {"Ctrl+G", ctrl(Key::kG), WindowAction::kFindNext},
      {"Ctrl+Shift+G", ctrl(Key::kG, true), WindowAction::kFindPrevious},
      {"G alone types", bare(Key::kG), std::nullopt},
      {"AltGr+G", {Key::kG, true, false, true, false}, std::nullopt},
      {"Alt+Left", alt(Key::kLeft), WindowAction::kGoBack},
      {"Alt+Right", alt(Key::kRight), WindowAction::kGoForward},
      {"Left alone moves the caret", bare(Key::kLeft), std::nullopt},
      {"Ctrl+Left moves by words", ctrl(Key::kLeft), std::nullopt},
      {"Alt+Shift+Left selects", {Key::kLeft, false, true, true, false}, std::nullopt},
      {"Back key", bare(Key::kBrowserBack), WindowAction::kGoBack},
      {"Forward key", bare(Key::kBrowserForward), WindowAction::kGoForward},
      // AltGr arrives as Ctrl+Alt on many systems and types characters.
      {"AltGr+R", {Key::kR, true, false, true, false}, std::nullopt},
      {"AltGr+0", {Key::kZero, true, false, true, false}, std::nullopt},
      {"Super+R is the desktop's", {Key::kR, true, false, false, true}, std::nullopt},
      {"Super+Left is the desktop's", {Key::kLeft, false, false, true, true}, std::nullopt},
      {"another key", ctrl(Key::kOther), std::nullopt},
  };
  for (const KeyCase& c : cases) {
    // A failing row does not stop the loop, so one run shows every wrong key.
    EXPECT_EQ(window_action_for_key(c.press), c.expected) << c.what;
  }
}

TEST(WindowActionForPointer, ButtonsAndCtrlWheel) {
  EXPECT_EQ(window_action_for_button(MouseButton::kBack), WindowAction::kGoBack);
  EXPECT_EQ(window_action_for_button(MouseButton::kForward), WindowAction::kGoForward);
  // The sign decides and the size does not: -1 is a full step in, 120 a single step out, and 0 is
  // no turn at all.
  EXPECT_EQ(window_action_for_ctrl_wheel(-1), WindowAction::kZoomIn);
  EXPECT_EQ(window_action_for_ctrl_wheel(120), WindowAction::kZoomOut);
  EXPECT_EQ(window_action_for_ctrl_wheel(0), std::nullopt);
}

TEST(ZoomLevelAfter, StepsThroughTheUsualLevelsAndStopsAtTheEnds) {
  struct Case {
    WindowAction action;
    double from;
    double to;
  };
  // Steps are compared with some tolerance. 0.6667 lies about 0.00003 above 2/3, so an exact
  // comparison would zoom out to 2/3 and look stuck; it has to reach 0.5. Levels outside the range
  // are pulled to the nearest end whichever way the step goes: 9.0 zoomed in becomes 5.0, and 0.1
  // zoomed out becomes 0.25. An action that is not about zoom returns the level unchanged.
  const std::vector<Case> cases = {
      {WindowAction::kZoomIn, 1.0, 1.1},
      {WindowAction::kZoomIn, 1.1, 1.25},
      {WindowAction::kZoomOut, 1.0, 0.9},
      {WindowAction::kZoomOut, 0.9, 0.8},
      {WindowAction::kZoomIn, 0.6667, 0.75},  // 2/3 is the 67 % step, not below it
      {WindowAction::kZoomOut, 0.6667, 0.5},
      {WindowAction::kZoomIn, 1.05, 1.1},  // between steps: the nearer one that way
      {WindowAction::kZoomOut, 1.05, 1.0},
      {WindowAction::kZoomIn, 5.0, 5.0},
      {WindowAction::kZoomOut, 0.25, 0.25},
      {WindowAction::kZoomIn, 9.0, 5.0},
      {WindowAction::kZoomOut, 0.1, 0.25},
      {WindowAction::kZoomReset, 2.5, 1.0},
      {WindowAction::kReload, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_level_after(c.action, c.from), c.to)
        << static_cast<int>(c.action) << " from " << c.from;
  }
}

TEST(ZoomRecord, ReadsBackWhatItWroteAndNothingElse) {
  for (double level : kZoomLevels) {
    const std::optional<double> read = read_zoom_record(zoom_record(level));
    ASSERT_TRUE(read.has_value()) << level;
    // Near rather than equal, because a level such as 2/3 has no finite decimal form and the
    // record is text.
    EXPECT_NEAR(*read, level, 1e-9);
  }
  // The whole text must be one number within the zoom range: 0.1 and 5.5 are numbers but fall
  // outside 0.25 to 5, and "1.25x" is not cut down to its valid start. A leading space and a
  // decimal comma are refused as well.
  for (const char* bad :
       {"", "\n", "abc", "1.25x", "nan", "inf", "-1", "0", "0.1", "5.5", "1e9", " 1.25", "1,25"}) {
    EXPECT_EQ(read_zoom_record(bad), std::nullopt) << '"' << bad << '"';
  }
  // A line ending of either kind after the number is accepted, so a record saved again by a text
  // editor still reads.
  EXPECT_EQ(read_zoom_record("1.25\r\n"), 1.25);
}

// The label becomes part of a file name, so separators, dots, spaces, colons and control
// characters refuse it outright instead of being replaced; replacing could make two labels share
// one record.
TEST(ZoomRecordFileName, OnlyForLabelsThatArePlainFileNames) {
  EXPECT_EQ(zoom_record_file_name("main"), "zoom-main");
  EXPECT_EQ(zoom_record_file_name("Side_2-b"), "zoom-Side_2-b");
  for (const char* bad : {"", ".", "..", "a/b", "../main", "a\\b", "a b", "main\n", "c:"}) {
    EXPECT_EQ(zoom_record_file_name(bad), std::nullopt) << '"' << bad << '"';
  }
  // Each character here is allowed, so the length alone refuses it.
  EXPECT_EQ(zoom_record_file_name(std::string(65, 'a')), std::nullopt);
}

TEST(KeptZoom, StartsAtTheKeptLevelAndWritesOnlyRealChanges) {
  struct Start {
    std::optional<std::string> record;
    double level;
  };
  // An unreadable record counts as no record. "9" is out of range and starts at 1.0; it is not
  // pulled to 5.0 as a zoom step would do.
  const Start starts[] = {
      {std::nullopt, 1.0}, {"", 1.0}, {"garbage", 1.0}, {"9\n", 1.0}, {"1.25\n", 1.25},
  };
  for (const Start& start : starts) {
    EXPECT_DOUBLE_EQ(KeptZoom(start.record).level(), start.level)
        << start.record.value_or("(no file)");
  }

  KeptZoom zoom(std::string("1.25\n"));
  // The engine reports the level it was started at, and rounds it: neither is a change.
  EXPECT_EQ(zoom.change_to(1.25), std::nullopt);
  // A difference of 0.0000001 is rounding. Taking it for a change would write the file each time
  // the engine reports its level.
  EXPECT_EQ(zoom.change_to(1.2500001), std::nullopt);
  // A real change does two things: it returns the text to write and moves the remembered level,
  // which is why the same 1.5 reported again below returns nothing.
  const std::optional<std::string> written = zoom.change_to(1.5);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(read_zoom_record(*written), 1.5);
  EXPECT_DOUBLE_EQ(zoom.level(), 1.5);
  EXPECT_EQ(zoom.change_to(1.5), std::nullopt);
  // Back to 100 % is kept as such, not as "no file": the next start must not bring 150 % back.
  const std::optional<std::string> reset = zoom.change_to(1.0);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(read_zoom_record(*reset), 1.0);
}

TEST(FindMatchesText, SaysHowManyUpToTheLimit) {
  // The limit itself is still an exact count: 1000 is shown as a number, and 1001 is the first to
  // read as "more than".
  const std::vector<std::pair<unsigned long long, std::string>> cases = {
      {0, "Не найдено"},
      {1, "Совпадений: 1"},
      {12, "Совпадений: 12"},
      {kMaxFindMatches, "Совпадений: 1000"},
      {kMaxFindMatches + 1ULL, "Совпадений: больше 1000"},
      // The engine's word for "more than asked to count".
      {0xFFFFFFFFULL, "Совпадений: больше 1000"},
  };
  for (const auto& [matches, text] : cases) EXPECT_EQ(find_matches_text(matches), text) << matches;
}

TEST(DeveloperToolsWanted, OnlyWhenSwitchedOnExactly) {
  EXPECT_TRUE(developer_tools_wanted("1"));
  // Nothing is trimmed or interpreted, so "true" and "1 " leave the tools off just as an unset
  // value does.
  for (const char* off : {"", "0", "true", "yes", " 1", "1 "}) {
    EXPECT_FALSE(developer_tools_wanted(std::string(off))) << '"' << off << '"';
  }
  EXPECT_FALSE(developer_tools_wanted(std::nullopt));
}

TEST(ContextMenuItemsKept, WhatABrowserTabOffersAndNothingPastThePolicy) {
  using I = ContextMenuItem;
  const ContextMenuRules plain{};
  // The first flag allows saving, the second the inspector; the plain rules have neither.
  const ContextMenuRules saving{true, false};
  const ContextMenuRules diagnosing{false, true};
  struct Case {
    const char* what;
    std::vector<I> items;
    ContextMenuRules rules;
    // One flag per item in the same order, so a caller can apply the result by index; an empty
    // menu gives an empty list.
    std::vector<bool> kept;
  };
  const std::vector<Case> cases = {
      {"editing stays",
       {I::kUndo, I::kRedo, I::kSeparator, I::kCut, I::kCopy, I::kPaste, I::kPasteAsPlainText,
        I::kDelete, I::kSeparator, I::kSelectAll, I::kEmoji},
       plain,
       {true, true, true, true, true, true, true, true, true, true, true}},
      {"spelling suggestions stay",
       {I::kSpelling, I::kSpelling, I::kSeparator, I::kCut},
       plain,
       {true, true, true, true}},
      {"a link: copied, never opened elsewhere, saved only where downloads may",
       {I::kOpenLink, I::kOpenInNewWindow, I::kSaveLink, I::kCopyLink},
       plain,
       {false, false, false, true}},
      {"a link where downloads may",
       {I::kOpenInNewWindow, I::kSaveLink, I::kCopyLink},
       saving,
       {false, true, true}},
      {"an image",
       {I::kOpenInNewWindow, I::kSaveImage, I::kCopyImage, I::kCopyImageAddress},
       plain,
       {false, false, true, true}},
      {"media",
       {I::kOpenInNewWindow, I::kSaveMedia, I::kCopyMediaAddress, I::kOther},
       saving,
       {false, true, true, false}},
      {"the page: history and reload, not saved or printed from here",
       {I::kGoBack, I::kGoForward, I::kStop, I::kReload, I::kSavePage, I::kPrint},
       saving,
       {true, true, true, true, false, false}},
      {"the inspector only with the developer tools",
       {I::kReload, I::kSeparator, I::kInspect},
       plain,
       {true, false, false}},
      {"the inspector with them",
       {I::kReload, I::kSeparator, I::kInspect},
       diagnosing,
       {true, true, true}},
      {"no separator at either end or twice over",
       {I::kSeparator, I::kOpenInNewWindow, I::kSeparator, I::kCopyLink, I::kSeparator, I::kOther,
        I::kSeparator, I::kCopy, I::kSeparator, I::kPrint},
       plain,
       {false, false, false, true, true, false, false, true, false, false}},
      {"the engine's unknown items go", {I::kOther, I::kOther}, diagnosing, {false, false}},
      {"an empty menu", {}, plain, {}},
  };
  // Separators depend on what survives around them. In the ten-item row the first two go because
  // nothing kept stands before them, the one after the copied link stays, the next would double it
  // once the unknown item is gone, and the last goes because print behind it is dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(context_menu_items_kept(c.items, c.rules), c.kept) << c.what;
  }
}

TEST(ContextMenuItemNamed, WebView2sNamesAndNothingElse) {
  const std::vector<std::pair<const char*, ContextMenuItem>> cases = {
      {"cut", ContextMenuItem::kCut},
      {"copy", ContextMenuItem::kCopy},
      {"paste", ContextMenuItem::kPaste},
      {"selectAll", ContextMenuItem::kSelectAll},
      {"spellCheck", ContextMenuItem::kSpelling},
      {"copyLinkLocation", ContextMenuItem::kCopyLink},
      {"copyImage", ContextMenuItem::kCopyImage},
      {"saveImageAs", ContextMenuItem::kSaveImage},
      {"saveLinkAs", ContextMenuItem::kSaveLink},
      {"back", ContextMenuItem::kGoBack},
      {"forward", ContextMenuItem::kGoForward},
      {"reload", ContextMenuItem::kReload},
      {"inspectElement", ContextMenuItem::kInspect},
      {"openLinkInNewWindow", ContextMenuItem::kOpenInNewWindow},
      {"saveAs", ContextMenuItem::kSavePage},
      {"print", ContextMenuItem::kPrint},
      {"custom", ContextMenuItem::kOther},
      {"extension", ContextMenuItem::kOther},
      {"createQrCode", ContextMenuItem::kOther},
      {"Copy", ContextMenuItem::kOther},
      {"", ContextMenuItem::kOther},
  };
  // Names match by exact case, so "Copy" is as unknown as "createQrCode". Unknown names become
  // kOther, which the filter tested above drops, so a command new to the engine does not appear in
  // the menu by itself.
  for (const auto& [name, item] : cases) {
    EXPECT_EQ(context_menu_item_named(name), item) << '"' << name << '"';
  }
}

TEST(MayStepHistoryTo, NeverBackToTheBuiltInPages) {
  const std::string local = std::string(kLocalOrigin);
  // The origin decides, not the path or query: both built-in pages are refused, while about:blank,
  // which has another origin, is allowed.
  EXPECT_FALSE(may_step_history_to(*Url::parse(local + "/index.html")));
  EXPECT_FALSE(may_step_history_to(*Url::parse(local + "/page-stopped.html?x")));
  EXPECT_TRUE(may_step_history_to(*Url::parse("https://portal.example/inbox")));
  EXPECT_TRUE(may_step_history_to(*Url::parse("about:blank")));
}

}  // namespace
}  // namespace qv::platform
