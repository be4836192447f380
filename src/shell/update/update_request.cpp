/*
 * Turns an endpoint template into a request URL by plain text substitution; parsing comes last, so
 * it judges the finished text and not the template.
 */
#include "shell/update/update_request.h"

#include <string>

namespace qv {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted value, so a value that contains its own placeholder is
  // not expanded again. `from` must not be empty: it would match without end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Result<Url> update_request_url(std::string_view endpoint_template, const RunningCopy& running) {
  const std::pair<std::string_view, std::string_view> placeholders[] = {
      {"current_version", running.version},
      {"target", running.target},
      {"arch", running.arch},
      {"bundle_type", running.installer_kind},
  };
  std::string text(endpoint_template);
  for (const auto& [name, value] : placeholders) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : placeholders) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  auto url = Url::parse(text);
  if (!url) return fail("the update endpoint is not a valid URL: " + text);
  return std::move(*url);
}

}  // namespace qv
