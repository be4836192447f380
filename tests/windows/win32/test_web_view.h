// Test double: a web view that shows nothing, for windows made without a web view engine.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/web_view.h"
#include "platform/win32/window.h"

namespace qv::testing {

// Gives a Win32 window a web view with no engine behind it: scripts and loads are dropped and
// reported as done. The factory makes a new view for each window it is called with, carrying a
// copy of that window's label.
class TestWebView final : public platform::WebView {
 public:
  explicit TestWebView(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  // `done` runs before this call returns, and it must not be empty: calling an empty std::function
  // throws.
  void evaluate_script(std::string, std::function<void(Result<void>)> done) override { done({}); }
  std::optional<std::string> current_url() const override { return std::nullopt; }
  Result<void> load_url(std::string_view) override { return {}; }

 private:
  std::string label_;
};

inline platform::win32::WebViewFactory test_web_views() {
  return [](platform::win32::Win32Window& window,
            platform::WebViewDescription) -> Result<std::unique_ptr<platform::WebView>> {
    return std::make_unique<TestWebView>(std::string(window.label()));
  };
}

}  // namespace qv::testing
