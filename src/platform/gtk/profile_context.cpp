#include "platform/gtk/profile_context.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/web_sandbox.h"
#include "platform/spelling.h"

namespace qv::platform::gtk {

Result<std::unique_ptr<ProfileContext>> ProfileContext::create(
    const std::filesystem::path& profile_directory, IpcHost& ipc, DownloadRouter& downloads) {
  if (Result<WebSandbox> sandbox = check_web_sandbox(); !sandbox) {
    return fail(std::move(sandbox.error()));
  }
  return std::make_unique<ProfileContext>(Key{}, profile_directory, ipc, downloads);
}

ProfileContext::ProfileContext(Key, const std::filesystem::path& profile_directory, IpcHost& ipc,
                               DownloadRouter& downloads) {
  const std::string data = (profile_directory / "data").string();
  const std::string cache = (profile_directory / "cache").string();
  data_manager_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  // Before the first web process. The profile needs no path into the sandbox: cookies, storage
  // and cache are the network process's, which runs outside it, and the built-in pages and
  // commands are answered here in this process.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);

  const std::string cookies = (profile_directory / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager_.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_uri_schemes(context_.get(), ipc);
  const std::string rules = (profile_directory / "cache" / "content-rules").string();
  filter_store_.reset(webkit_user_content_filter_store_new(rules.c_str()));
  handle_downloads(context_.get(), downloads);
  // Costs nothing yet: the engine has no dictionary until it is given the languages.
  webkit_web_context_set_spell_checking_enabled(context_.get(), TRUE);
}

ProfileContext::~ProfileContext() {
  if (spelling_source_ != 0) g_source_remove(spelling_source_);
}

// Giving the engine its languages loads their dictionaries there and then, on this thread: some
// 60 ms with the files in the page cache, several times that from a cold disk (Russian's is
// 3.4 MB), and about 24 MiB. At start that would hold back the first page; so
// the dictionaries wait until a page is on the screen, and go after its drawing (a priority below
// the redraws), before the user has typed much into it. A field typed into before that is
// checked from its next word on.
void ProfileContext::page_shown() {
  if (spelling_asked_) return;
  spelling_asked_ = true;
  spelling_source_ =
      g_idle_add_full(G_PRIORITY_LOW, &ProfileContext::load_spelling_dictionaries, this, nullptr);
}

gboolean ProfileContext::load_spelling_dictionaries(gpointer self) {
  auto& profile = *static_cast<ProfileContext*>(self);
  profile.spelling_source_ = 0;
  std::vector<std::string> wanted(kSpellingLanguages.begin(), kSpellingLanguages.end());
  std::vector<const gchar*> languages;
  for (const std::string& language : wanted) languages.push_back(language.c_str());
  languages.push_back(nullptr);
  // The engine takes of them those whose dictionaries enchant finds, and says which it took.
  webkit_web_context_set_spell_checking_languages(profile.context_.get(), languages.data());
  std::vector<std::string> taken;
  if (const gchar* const* in_use =
          webkit_web_context_get_spell_checking_languages(profile.context_.get())) {
    for (const gchar* const* language = in_use; *language != nullptr; ++language) {
      taken.emplace_back(*language);
    }
  }
  const std::vector<std::string_view> missing = spelling_languages_missing(taken);
  if (!missing.empty()) {
    std::string line = "quorvane-native: text fields are not spell checked in";
    for (std::string_view language : missing) line.append(" ").append(language);
    line += ": no dictionary\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace qv::platform::gtk
