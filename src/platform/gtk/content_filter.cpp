/*
 * Finds a compiled filter under a name derived from its rule text, and compiles the rules when the
 * store has no usable one. A single Job travels through the asynchronous calls as their raw user
 * data, and each callback takes it back into a unique_ptr. Control runs from load_content_filter
 * to on_looked_up and, on a miss, on to on_saved, which also starts the removal of outdated lists.
 */
#include "platform/gtk/content_filter.h"

#include <string_view>

#include "platform/gtk/disk_room.h"
#include "platform/gtk/gobject_ptr.h"

namespace qv::platform::gtk {
namespace {

constexpr std::string_view kNamePrefix = "rules-";

// Holds what the pending engine calls need after load_content_filter has returned: its own
// reference to the store, the name, the rule text and the callback. It owns one reference to
// source, which the destructor drops.
struct Job {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::string name;
  GBytes* source = nullptr;
  ContentFilterReady ready;

  ~Job() {
    if (source != nullptr) g_bytes_unref(source);
  }
};

void finish_remove(GObject* store, GAsyncResult* result, gpointer) {
  GError* raw = nullptr;
  webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                 &raw);
  const GErrorPtr ignored(raw);
}

// Only the list in use is worth keeping; a failure here costs disk space, nothing else.
void remove_other_lists(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the string allocated in on_saved, so it is freed on the early return as well.
  const std::unique_ptr<std::string> keep(static_cast<std::string*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  gchar** names = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
  if (names == nullptr) return;
  for (gchar** name = names; *name != nullptr; ++name) {
    const std::string_view text(*name);
    // Entries without the prefix were not named by this code and are left alone.
    if (text.starts_with(kNamePrefix) && text != *keep) {
      webkit_user_content_filter_store_remove(store, *name, nullptr, &finish_remove, nullptr);
    }
  }
  g_strfreev(names);
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Job> job(static_cast<Job*>(data));
  GError* raw = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
  const GErrorPtr error(raw);
  if (filter == nullptr) {
    // The engine gives one text for every failure to write the compiled list, a full disk
    // among them; that one has a plainer name.
    gchar* raw_folder = nullptr;
    // g_object_get hands out a copy of the path, which the GCharPtr below frees.
    g_object_get(source, "path", &raw_folder, nullptr);
    const GCharPtr folder(raw_folder);
    if (folder && short_of_room(folder.get())) {
      job->ready(fail(no_room_text(folder.get())));
      return;
    }
    job->ready(fail(std::string("the engine refused the content rules: ") +
                    (error ? error->message : "no reason given")));
    return;
  }
  // Runs only after a successful save, so a lookup that hits removes nothing. The name is copied
  // because the job dies when this function returns, before the list of identifiers arrives.
  webkit_user_content_filter_store_fetch_identifiers(job->store.get(), nullptr, &remove_other_lists,
                                                     new std::string(job->name));
  job->ready(ContentFilterPtr(filter));
}

void on_looked_up(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  GError* raw = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
  // A miss is no failure to report: the error is only freed, and the caller hears nothing until
  // the save has finished.
  const GErrorPtr not_there(raw);
  if (filter != nullptr) {
    job->ready(ContentFilterPtr(filter));
    return;
  }
  // Never stored, or stored by another version of the engine: compile it now.
  Job* next = job.release();
  // The job was released just before, so ownership passes to on_saved; otherwise it would be
  // destroyed at the end of this function with the save still running.
  webkit_user_content_filter_store_save(next->store.get(), next->name.c_str(), next->source,
                                        nullptr, &on_saved, next);
}

}  // namespace

void load_content_filter(WebKitUserContentFilterStore* store, const std::string& rule_list,
                         ContentFilterReady ready) {
  // The name is the prefix plus 64 hexadecimal digits. Changing one character of the rules changes
  // the name, so a filter compiled from older rules is not found by mistake.
  GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(rule_list.data()), rule_list.size()));
  auto job = std::make_unique<Job>();
  job->store = GObjectPtr<WebKitUserContentFilterStore>(
      WEBKIT_USER_CONTENT_FILTER_STORE(g_object_ref(store)));
  job->name = std::string(kNamePrefix) + digest.get();
  // g_bytes_new copies the text, so the caller's rule_list need not outlive this call.
  job->source = g_bytes_new(rule_list.data(), rule_list.size());
  job->ready = std::move(ready);
  Job* started = job.release();
  webkit_user_content_filter_store_load(started->store.get(), started->name.c_str(), nullptr,
                                        &on_looked_up, started);
}

}  // namespace qv::platform::gtk
