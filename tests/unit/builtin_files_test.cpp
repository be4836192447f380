/*
 * Looks up paths in tables of embedded files, reads the hits and asks for content by host. A small
 * table of empty files pins down the lookup rules, while the loader's own table shows that its
 * stored files can be found, decompressed and served. Lookup falls back to /index.html, so finding
 * something proves little by itself and the tests compare the path of the hit as well.
 */
#include "platform/builtin_files.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "platform/local_content.h"
#include "shell/web_content.h"

namespace qv::platform {
namespace {

constexpr std::array<unsigned char, 1> kEmptyBrotli{0x3f};  // `brotli` of an empty file
constexpr std::array<unsigned char, 4> kGarbage{0xde, 0xad, 0xbe, 0xef};

// The path is passed on as a view, so its text has to outlive the entry; the callers pass string
// literals. Lookup goes by path, so one empty file serves for all entries.
embedded::EmbeddedFile entry(std::string_view path) {
  return {path, kEmptyBrotli, 0};
}

const std::array<embedded::EmbeddedFile, 6> kTable{
    entry("/index.html"),       entry("/assets/app.js"), entry("/docs.html"),
    entry("/guide/index.html"), entry("/plain"),         entry("/style.css"),
};

TEST(FindBuiltinFile, FollowsTheLookupOrder) {
  // A path is tried unchanged, then with ".html", then with "/index.html", and last the index page
  // answers. "/guide" thus misses "/guide" and "/guide.html" before it hits "/guide/index.html".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},  // + ".html"
      {"/assets/app.js", "/assets/app.js"},
      {"assets/app.js", "/assets/app.js"},
      {"/docs", "/docs.html"},          // + ".html"
      {"/guide", "/guide/index.html"},  // + "/index.html"
      {"/plain", "/plain"},             // unchanged comes first
      {"/assets", "/index.html"},       // a folder without index: the loader page
      {"/assets/", "/index.html"},
      {"/guide/", "/index.html"},  // "/guide/" + "/index.html" has two slashes
      {"/nope", "/index.html"},
      {"/nope/", "/index.html"},
      {"//index.html", "/index.html"},  // only one leading "/" is removed
      {"//assets/app.js", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/assets/../docs", "/index.html"},  // no path resolution: exact keys only
      {"..", "/index.html"},
      {"/assets/app.js/", "/index.html"},
      {"/ASSETS/APP.JS", "/index.html"},  // exact, case-sensitive
  };
  for (const auto& [path, hit] : cases) {
    const auto file = find_builtin_file(kTable, path);
    ASSERT_TRUE(file.has_value()) << path;
    EXPECT_EQ(file->path, hit) << path;
  }
}

// The fallback is itself an entry of the table: without /index.html a miss finds nothing, while an
// exact path still hits.
TEST(FindBuiltinFile, FindsNothingWithoutAnIndexPage) {
  const std::array<embedded::EmbeddedFile, 1> table{entry("/assets/app.js")};
  EXPECT_FALSE(find_builtin_file(table, "/").has_value());
  EXPECT_FALSE(find_builtin_file(table, "/nope").has_value());
  EXPECT_TRUE(find_builtin_file(table, "/assets/app.js").has_value());
}

// The type follows the file found, not the path asked for: "/docs" has no extension but gets HTML
// because it hits /docs.html. "/plain" hits a name without extension and gets the generic type.
TEST(FindBuiltinFile, GivesContentTypesByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "text/html; charset=utf-8"},      {"/docs", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript"},  {"/style.css", "text/css"},
      {"/plain", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(find_builtin_file(kTable, path)->mime_type, type) << path;
  }
  EXPECT_EQ(builtin_mime_type("/assets/logo.svg"), "image/svg+xml");
}

// The lookup succeeds although the stored bytes are bad; the failure shows only on reading.
TEST(ReadBuiltinFile, RefusesAStoredFileThatIsNotBrotli) {
  const std::array<embedded::EmbeddedFile, 1> table{{{"/index.html", kGarbage, 4}}};
  const auto file = find_builtin_file(table, "/");
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(read_builtin_file(*file).has_value());
}

std::optional<BuiltinFile> find_loader_file(std::string_view path) {
  return find_builtin_file(embedded::loader_files, path);
}

TEST(LoaderFiles, HoldTheLoadersFourFilesAndThePageStoppedPage) {
  std::set<std::string_view> paths;
  for (const auto& file : embedded::loader_files) paths.insert(file.path);
  // Compares whole sets, so an added file fails as well as a missing one. A renamed asset has to
  // be changed here and in the lookups further down.
  EXPECT_EQ(paths, (std::set<std::string_view>{"/index.html", "/assets/index-D-4iefEG.css",
                                               "/assets/index-DSMBgKoT.js",
                                               "/assets/logo-OA9E4Knu.svg", "/page-stopped.html"}));
}

TEST(LoaderFiles, EachDecompressesToItsOriginalSize) {
  for (const auto& stored : embedded::loader_files) {
    const auto file = find_loader_file(stored.path);
    ASSERT_TRUE(file.has_value()) << stored.path;
    // Without this check a missed path would pass as /index.html, the fallback, and the size below
    // would be compared with that of the wrong file.
    EXPECT_EQ(file->path, stored.path);
    const auto bytes = read_builtin_file(*file);
    ASSERT_TRUE(bytes.has_value()) << stored.path << ": " << bytes.error();
    EXPECT_EQ(bytes->size(), stored.original_size) << stored.path;
  }
}

TEST(LoaderFiles, ServeTheLoaderPageForEveryPathNamingNoFile) {
  // The page-stopped page's retry path among them: opened outside a recovery, it leads to the
  // portal through the loader.
  for (std::string_view path :
       {"", "/", "/index", "/index.html", "/portal", "/assets", "/page-stopped/retry"}) {
    const auto file = find_loader_file(path);
    ASSERT_TRUE(file.has_value()) << path;
    EXPECT_EQ(file->path, "/index.html") << path;
    EXPECT_EQ(file->mime_type, "text/html; charset=utf-8");
  }
  // A path that names a file must win over the fallback; otherwise the page would get HTML where
  // it asked for a script.
  const auto script = find_loader_file("/assets/index-DSMBgKoT.js");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->path, "/assets/index-DSMBgKoT.js");
  EXPECT_EQ(script->mime_type, "text/javascript");
  EXPECT_EQ(find_loader_file("/assets/index-D-4iefEG.css")->mime_type, "text/css");
  EXPECT_EQ(find_loader_file("/assets/logo-OA9E4Knu.svg")->mime_type, "image/svg+xml");
}

TEST(LocalContent, ServesTheTableOnTheLocalHostOnly) {
  const auto page = answer_local_content("localhost", "/nowhere", embedded::loader_files);
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<main id=\"shell\""), std::string::npos);
  // The host is compared whole and case-sensitively: a longer name that starts with localhost and
  // the upper-case form are both refused, although the path is one the table can serve.
  for (std::string_view host : {"", "127.0.0.1", "other", "localhost.evil.example", "LOCALHOST"}) {
    EXPECT_FALSE(answer_local_content(host, "/", embedded::loader_files).has_value()) << host;
  }
  // A stored file that does not decompress fails the request rather than serving garbage.
  const std::array<embedded::EmbeddedFile, 1> broken{
      embedded::EmbeddedFile{"/index.html", kGarbage, 9}};
  EXPECT_FALSE(answer_local_content("localhost", "/", broken).has_value());
}

}  // namespace
}  // namespace qv::platform
