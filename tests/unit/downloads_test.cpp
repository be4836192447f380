#include "shell/navigation/downloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

constexpr std::string_view kPortal = "https://portal.quorvane.ru/";

struct DecisionCase {
  std::string_view url;
  std::optional<std::string_view> initiator;  // as the engine reports it; nothing: unknown
  DownloadDecision expected;
};

TEST(DecideDownload, OnlyPortalFilesThePortalAskedFor) {
  using enum DownloadDecision;
  constexpr std::string_view kPage = "https://portal.quorvane.ru/inbox";
  const std::vector<DecisionCase> cases = {
      // The bridge's hidden frame, a `download` link, the portal page moving to a file.
      {"https://portal.quorvane.ru/api/export?id=7", kPage, Save},
      {"https://portal.quorvane.ru/files/report.pdf", "https://portal.quorvane.ru/", Save},
      {"https://portal.quorvane.ru:443/api/x", kPage, Save},
      // A third party's frame, by its URL or its origin, asking for its own or the portal's file.
      {"https://other.test/report.pdf.desktop", "https://other.test/widget.html", Cancel},
      {"https://portal.quorvane.ru/api/statement", "https://other.test/", Cancel},
      // The portal asking for another site's file.
      {"https://other.test/report.pdf", kPage, Cancel},
      {"http://portal.quorvane.ru/api/export", kPage, Cancel},
      {"https://app.portal.quorvane.ru/api/export", kPage, Cancel},
      // Nobody named: no referrer sent (rel=noreferrer, a no-referrer policy).
      {"https://portal.quorvane.ru/api/export", std::nullopt, Cancel},
      // A sign-in or video page in the window.
      {"https://portal.quorvane.ru/api/export", "https://www.youtube.com/watch", Cancel},
      {"https://oauth.yandex.ru/file", "https://oauth.yandex.ru/", Cancel},
      // Blobs say who made them; the engine names nobody for them.
      {"blob:https://portal.quorvane.ru/5c1f", std::nullopt, Save},
      {"blob:https://portal.quorvane.ru/5c1f", kPage, Save},
      {"blob:https://portal.quorvane.ru/5c1f", "https://other.test/", Cancel},
      {"blob:https://other.test/5c1f", std::nullopt, Cancel},
      {"blob:https://other.test/5c1f", kPage, Cancel},
      {"blob:null/5c1f", std::nullopt, Cancel},
      // data: URLs have no origin and no initiator: whose they are cannot be told.
      {"data:text/csv,a,b", std::nullopt, Cancel},
      {"data:text/csv,a,b", kPage, Cancel},
      {"file:///etc/passwd", kPage, Cancel},
      {"ftp://portal.quorvane.ru/x", kPage, Cancel},
  };
  const Url portal = *Url::parse(kPortal);
  for (const DecisionCase& c : cases) {
    const std::optional<Url> url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    const std::optional<Url> initiator = c.initiator ? Url::parse(*c.initiator) : std::nullopt;
    EXPECT_EQ(decide_download(*url, initiator, portal), c.expected)
        << c.url << " asked for by " << c.initiator.value_or("(unknown)");
  }
}

struct NameCase {
  std::string_view suggested;
  std::string_view saved;
};

TEST(SafeDownloadFileName, NoFolderNoHiddenNoRunnableName) {
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"Отчёт за май.xlsx", "Отчёт за май.xlsx"},
      {"archive.tar.gz", "archive.tar.gz"},
      // Only the last component: no folder of the page's choosing.
      {"../../.config/autostart/start.desktop", "start.desktop.txt"},
      {"..\\..\\AppData\\Roaming\\evil.exe", "evil.exe.txt"},
      {"/etc/passwd", "passwd"},
      {"dir/", "download"},
      // No hidden files, no suffix hidden behind trailing dots or spaces.
      {".bashrc", "bashrc"},
      {"...profile", "profile"},
      {" . report.pdf . ", "report.pdf"},
      {"setup.exe.", "setup.exe.txt"},
      {"setup.exe . .", "setup.exe.txt"},
      {"..", "download"},
      {"", "download"},
      // Runnable suffixes, whatever their case; only the last suffix counts.
      {"report.pdf.desktop", "report.pdf.desktop.txt"},
      {"install.SH", "install.SH.txt"},
      {"tool.AppImage", "tool.AppImage.txt"},
      {"app.jar", "app.jar.txt"},
      {"run.py", "run.py.txt"},
      {"setup.MSI", "setup.MSI.txt"},
      {"x.appref-ms", "x.appref-ms.txt"},
      {"report.desktop.pdf", "report.desktop.pdf"},
      {"desktop", "desktop"},
      {"notes.txt", "notes.txt"},
      // Control and invisible characters, and what Windows refuses in names, become "_".
      {"a\x01"
       "b\x7F"
       "c\xC2\x85"
       "d.csv",
       "a_b_c_d.csv"},
      {"line\nbreak.txt", "line_break.txt"},
      {"invoice\xE2\x80\xAE"
       "fdp.exe",
       "invoice_fdp.exe.txt"},
      {"x\xE2\x81\xA6"
       "y\xE2\x80\x8B"
       "z\xEF\xBB\xBF.pdf",
       "x_y_z_.pdf"},
      {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
      {"bad\xFF\xC0\xAF"
       "utf8.txt",
       "bad___utf8.txt"},
      {"\xED\xA0\x80surrogate.txt", "___surrogate.txt"},
      // Devices on Windows, whatever the suffix.
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"com1.tar.gz", "_com1.tar.gz"},
      {"console.txt", "console.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_download_file_name(c.suggested), c.saved) << c.suggested;
    EXPECT_EQ(safe_download_file_name(c.saved), c.saved) << c.saved;
  }
}

TEST(SafeDownloadFileName, LongNamesAreCutOnACharacterKeepingTheSuffix) {
  const auto repeat = [](std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string long_stem = repeat("ж", 150);  // two bytes each
  // Room is kept for a ".txt" (a cut can bring a runnable suffix to the end): 196 bytes.
  EXPECT_EQ(safe_download_file_name(long_stem + ".pdf"), repeat("ж", 96) + ".pdf");
  // 193 bytes would split a character: 192.
  EXPECT_EQ(safe_download_file_name(long_stem + ".py"), repeat("ж", 96) + ".py.txt");
  EXPECT_EQ(safe_download_file_name(long_stem + ".desktop"), repeat("ж", 94) + ".desktop.txt");
  // A "suffix" longer than any real one is part of the name.
  const std::string long_suffix = "x." + repeat("a", 300);
  EXPECT_EQ(safe_download_file_name(long_suffix), long_suffix.substr(0, 196));
  // The cut leaves neither a dot at the end nor a runnable suffix there.
  EXPECT_EQ(safe_download_file_name(repeat("a", 195) + ". " + repeat("b", 40)), repeat("a", 195));
  EXPECT_EQ(safe_download_file_name(repeat("a", 188) + ".desktop." + repeat("b", 40)),
            repeat("a", 188) + ".desktop.txt");
}

}  // namespace
}  // namespace qv
