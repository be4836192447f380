/*
 * Pins the exact script text for both focus states, and checks that a focus event yields that
 * script while the other listed window events yield nothing.
 */
#include "shell/commands/focus_relay.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FocusRelay, ScriptWritesTheFlagOnlyThroughTheGuardedBridge) {
  // The script looks for the bridge object first and catches exceptions, so a page without the
  // bridge is left alone.
  EXPECT_EQ(focus_relay_script(true),
            "(function(){try{if(window.__QUORVANE_NATIVE__){window.__QUORVANE_NATIVE__."
            "windowFocused=true;}}catch(e){}})();");
  EXPECT_EQ(focus_relay_script(false),
            "(function(){try{if(window.__QUORVANE_NATIVE__){window.__QUORVANE_NATIVE__."
            "windowFocused=false;}}catch(e){}})();");
}

TEST(FocusRelay, EachFocusChangeGivesOneScript) {
  EXPECT_EQ(focus_relay({platform::WindowEvent::Kind::Focus, true}), focus_relay_script(true));
  EXPECT_EQ(focus_relay({platform::WindowEvent::Kind::Focus, false}), focus_relay_script(false));
}

TEST(FocusRelay, OtherWindowEventsPassThrough) {
  using enum platform::WindowEvent::Kind;
  for (platform::WindowEvent::Kind kind :
       {Resized, Moved, CloseRequested, Destroyed, ScaleFactorChanged, DragDrop, ThemeChanged}) {
    // The flag is true here too, which shows that the event's kind decides, not the flag.
    EXPECT_EQ(focus_relay({kind, true}), std::nullopt) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace qv
