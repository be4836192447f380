/*
 * Follows a downloaded update from its bytes to the command that installs it. The package format
 * is judged by the leading bytes, an installer is taken as it is or out of a ZIP archive, and it
 * gets a file name and a launch command for NSIS or MSI. Archives come from ZipWriter and, where
 * installed, from the host's zip program. Quoting is checked against fixed strings and also by
 * parsing the quoted line back into arguments.
 */
#include "shell/update/update_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "minisign_cli.h"
#include "shell/update/update_texts.h"
#include "zip_writer.h"

namespace qv {
namespace {

using testing::ZipWriter;

std::vector<unsigned char> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(DownloadStatus, NamesTheCodeAndItsReasonBetweenBackquotes) {
  EXPECT_EQ(download_status_error(404), "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(download_status_error(500),
            "`Download request failed with status: 500 Internal Server Error`");
  EXPECT_EQ(download_status_error(302), "`Download request failed with status: 302 Found`");
  // 599 has no registered reason phrase, so the text ends after the number.
  EXPECT_EQ(download_status_error(599), "`Download request failed with status: 599`");
}

TEST(PackageFormat, JudgedByTheFirstBytes) {
  // An archive without entries starts with its end record, PK 05 06, so that signature must count
  // as ZIP too.
  const std::pair<std::string, PackageFormat> known[] = {
      {std::string("PK\x03\x04rest", 8), PackageFormat::Zip},
      {std::string("PK\x05\x06", 4), PackageFormat::Zip},
      {std::string("PK\x07\x08", 4), PackageFormat::Zip},
      {"MZ", PackageFormat::Nsis},
      {"MZ\x90\x00", PackageFormat::Nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", PackageFormat::Msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1more", PackageFormat::Msi},
      {"!<arch>\ndebian-binary   ", PackageFormat::Deb},
  };
  for (const auto& [data, format] : known) {
    const auto judged = detect_package_format(bytes(data));
    ASSERT_TRUE(judged.has_value()) << data;
    EXPECT_EQ(*judged, format) << data;
  }
  // Mostly near misses: signatures cut short, the wrong letter case, a carriage return before the
  // newline. PK 01 02 marks a central directory entry, which does not open an archive.
  const std::string unknown[] = {"",
                                 "M",
                                 "P",
                                 "PK",
                                 std::string("PK\x03", 3),
                                 std::string("PK\x01\x02", 4),
                                 "mz",
                                 "\xD0\xCF\x11\xE0\xA1\xB1\x1A",
                                 "!<arch>",
                                 "!<arch>\r\n",
                                 "\x7f"
                                 "ELF",
                                 "#!/bin/sh"};
  for (const auto& data : unknown) {
    const auto judged = detect_package_format(bytes(data));
    ASSERT_FALSE(judged.has_value()) << data;
    EXPECT_EQ(judged.error(), "invalid updater binary format");
  }
}

TEST(TakeInstaller, AnInstallerIsTakenAsItIs) {
  const auto nsis = take_installer(bytes("MZ nsis"));
  ASSERT_TRUE(nsis.has_value());
  EXPECT_EQ(nsis->kind, InstallerKind::Nsis);
  EXPECT_EQ(nsis->bytes, bytes("MZ nsis"));
  EXPECT_EQ(take_installer(bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi"))->kind,
            InstallerKind::Msi);
  EXPECT_EQ(take_installer(bytes("!<arch>\n deb"))->kind, InstallerKind::Deb);
  EXPECT_EQ(take_installer(bytes("ELF")).error(), kInvalidBinaryFormat);
}

// Each entry before the expected one fails for a different reason: no installer extension, a
// directory, a file inside a directory, a name that is nothing but the extension, and an extension
// in upper case. second.msi would do, but comes later.
TEST(TakeInstaller, TheFirstTopLevelInstallerOfAZipArchive) {
  ZipWriter zip;
  zip.add("readme.txt", "read me", true);
  zip.add("sub/", "", false);
  zip.add("sub/inner.exe", "MZ inner", false);
  zip.add(".exe", "MZ no stem", false);
  zip.add("setup.EXE", "MZ upper case", false);
  zip.add("Кворвейн_0.2.0_x64-setup.exe", "MZ" + std::string(10000, 'n'), true);
  zip.add("second.msi", "msi", false);
  const auto installer = take_installer(zip.finish());
  ASSERT_TRUE(installer.has_value()) << installer.error();
  EXPECT_EQ(installer->kind, InstallerKind::Nsis);
  EXPECT_EQ(installer->bytes, bytes("MZ" + std::string(10000, 'n')));

  // The content lacks the MSI signature, so the kind of an installer inside an archive comes from
  // the entry's name, not from its bytes.
  ZipWriter msi;
  msi.add("Quorvane.msi", "msi bytes", true);
  const auto taken = take_installer(msi.finish());
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->kind, InstallerKind::Msi);
  EXPECT_EQ(taken->bytes, bytes("msi bytes"));
}

TEST(TakeInstaller, ZipFailures) {
  ZipWriter none;
  none.add("readme.txt", "nothing here", false);
  EXPECT_EQ(take_installer(none.finish()).error(),
            "the updater archive holds no installer (.exe, .msi or .deb)");
  EXPECT_EQ(take_installer(ZipWriter().finish()).error(),
            "the updater archive holds no installer (.exe, .msi or .deb)");
  // The first four bytes are enough to have this judged a ZIP archive, so the failure comes from
  // the archive reader: 11 bytes cannot hold the 22-byte end record.
  EXPECT_EQ(take_installer(bytes(std::string("PK\x03\x04", 4) + "garbage")).error(),
            "invalid updater archive: not a ZIP archive: too short");
  ZipWriter broken;
  broken.add("a.exe", "MZ", false);
  auto archive = broken.finish();
  archive[14] ^= 1;  // the local header's CRC is not read; the central directory's is
  // Counted from the end: 22 bytes of end record, 5 of the name a.exe and 46 of fixed header lead
  // back to the start of the central directory entry, whose CRC field is at offset 16. A change to
  // the length of the name must be made here too.
  archive[archive.size() - 22 - 5 - 46 + 16] ^= 1;
  EXPECT_EQ(take_installer(archive).error(),
            "invalid updater archive: invalid ZIP archive: CRC-32 mismatch");
}

// An archive made by Info-ZIP's zip program, written to a pipe (so with data descriptors after
// the entries' data) and deflated.
TEST(TakeInstaller, AnArchiveMadeByTheZipProgram) {
  if (!testing::host_tool_available("zip")) {
    GTEST_SKIP() << "the zip program is not installed (Debian package \"zip\")";
  }
  const auto dir = testing::make_temporary_directory("qv-zip-");
  ASSERT_FALSE(dir.empty());
  // The fixed seed gives the same installer in each run.
  std::mt19937 random(3);
  std::string installer = "MZ";
  // Eight different letters carry three bits a byte, so deflate can bring the 200000 bytes down to
  // well under half, which the size check below relies on.
  for (int i = 0; i < 200000; ++i) installer += static_cast<char>('a' + random() % 8);
  testing::write_bytes(dir / "readme.txt", "read me");
  testing::write_bytes(dir / "Quorvane-setup.exe", installer);
  // The name "-" makes zip write the archive to standard output. The readme goes in first, so the
  // installer has to be found behind another entry.
  ASSERT_EQ(testing::run_host_tool({"zip", "-q", "-9", "-", "readme.txt", "Quorvane-setup.exe"},
                                   dir, dir / "archive.zip"),
            0);
  const std::string archive = testing::read_text(dir / "archive.zip");
  // The archive is in memory by now, so the directory can go before an assertion below ends the
  // test early.
  std::filesystem::remove_all(dir);
  // Stored entries would make the archive larger than the installer, because the headers come on
  // top.
  ASSERT_LT(archive.size(), installer.size());  // deflated
  const auto taken = take_installer(bytes(archive));
  ASSERT_TRUE(taken.has_value()) << taken.error();
  EXPECT_EQ(taken->kind, InstallerKind::Nsis);
  EXPECT_EQ(taken->bytes, bytes(installer));
}

TEST(InstallerFileName, ProductVersionKind) {
  EXPECT_EQ(installer_file_name("Кворвейн", "0.2.0", InstallerKind::Nsis),
            "Кворвейн-0.2.0-installer.exe");
  EXPECT_EQ(installer_file_name("Кворвейн", "0.2.0-rc.1+7", InstallerKind::Msi),
            "Кворвейн-0.2.0-rc.1+7-installer.msi");
  EXPECT_EQ(installer_file_name("Кворвейн", "0.2.0", InstallerKind::Deb),
            "Кворвейн-0.2.0-installer.deb");
  EXPECT_EQ(installer_kind_name(InstallerKind::Nsis), "nsis");
  EXPECT_EQ(installer_kind_name(InstallerKind::Msi), "msi");
  EXPECT_EQ(installer_kind_name(InstallerKind::Deb), "deb");
}

// CommandLineToArgvW's reading of the arguments after the program name (the rules of the
// Microsoft C runtime since 2008).
std::vector<std::string> command_line_to_argv(std::string_view line) {
  // Outside quotes a blank or tab ends an argument. Quotes are dropped and switch the quoted
  // state, and backslashes are special just before a quote. Written apart from
  // quote_windows_argument, so the round trip below compares two separate readings of the rules.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return out;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') {
          ++n;
          ++i;
        }
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal. Three backslashes and a quote give n = 3: one backslash and a literal
        // quote. With an even n the quote stays unread, and the next turn of the loop handles it
        // as a delimiter.
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          // Away from a quote backslashes stand for themselves, as in C:\dir.
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside quotes gives one literal quote and leaves the quoted state on.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        // A closing quote does not end the argument: a"b c"d is read as the single argument ab cd.
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Pushed even when empty, so that a pair of quotes on its own yields an empty argument.
    out.push_back(arg);
  }
}

TEST(WindowsQuoting, Table) {
  const std::pair<std::string, std::string> table[] = {
      {"", R"("")"},
      {"abc", "abc"},
      {"--flag=value", "--flag=value"},
      {"/S", "/S"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"a\nb", "\"a\nb\""},
      {"a\vb", "\"a\vb\""},
      {R"(a"b)", R"("a\"b")"},
      {R"(")", R"("\"")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(\\server\share\x)", R"(\\server\share\x)"},
      {R"(a\b c)", R"("a\b c")"},
      {"Кворвейн", "Кворвейн"},
      {"https://portal.example/?a=1&b=2", "https://portal.example/?a=1&b=2"},
  };
  for (const auto& [argument, quoted] : table) {
    EXPECT_EQ(quote_windows_argument(argument), quoted) << argument;
  }
}

TEST(WindowsQuoting, RoundTripsThroughCommandLineToArgvRules) {
  const std::vector<std::string> arguments = {
      "",          "plain",   "two words", "\"",
      "\"\"",      "\\",      "\\\\",      "a\\",
      "a b\\",     "a b\\\\", "\\\"",      "x\\\\\"y z",
      "tab\there", " lead",   "trail ",    "--url=https://a.example/p q",
      "Кворвейн"};
  std::string line;
  for (const auto& argument : arguments) {
    // The first argument is empty but is quoted as two quote characters, so the line is no longer
    // empty and the second argument gets its separating blank.
    line += (line.empty() ? "" : " ") + quote_windows_argument(argument);
  }
  EXPECT_EQ(command_line_to_argv(line), arguments) << line;
}

TEST(InstallerLaunch, NsisArguments) {
  const std::vector<std::string> args = {"--flag", "two words", R"(C:\a b\)"};
  const InstallerLaunch launch = nsis_launch(R"(C:\Temp\x\Кворвейн-0.2.0-installer.exe)", args);
  EXPECT_EQ(launch.program, R"(C:\Temp\x\Кворвейн-0.2.0-installer.exe)");
  // The arguments are stored already quoted, and parameters() joins them with blanks. The
  // application's own arguments follow /ARGS, which stays in place when there are none.
  EXPECT_EQ(launch.arguments, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--flag",
                                                        R"("two words")", R"("C:\a b\\")"}));
  EXPECT_EQ(launch.parameters(), R"(/P /UPDATE /R /ARGS --flag "two words" "C:\a b\\")");
  EXPECT_EQ(nsis_launch("setup.exe", {}).parameters(), "/P /UPDATE /R /ARGS");
}

TEST(InstallerLaunch, MsiArguments) {
  const std::vector<std::string> args = {"--flag", "two words"};
  const InstallerLaunch launch =
      msi_launch(R"(C:\Users\A B\AppData\Local\Temp\x\Q-0.2.0-installer.msi)", args,
                 std::string_view(R"(C:\Windows)"));
  EXPECT_EQ(launch.program, R"(C:\Windows\System32\msiexec.exe)");
  // The application's arguments are quoted one by one and joined with blanks; then the quotes in
  // the result are doubled and the whole is wrapped in quotes as one property value. So two words
  // becomes "two words" and then ""two words"".
  EXPECT_EQ(
      launch.arguments,
      (std::vector<std::string>{
          "/i", R"("C:\Users\A B\AppData\Local\Temp\x\Q-0.2.0-installer.msi")", "/passive",
          "/promptrestart", "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS="--flag ""two words""")"}));
  EXPECT_EQ(
      launch.parameters(),
      R"(/i "C:\Users\A B\AppData\Local\Temp\x\Q-0.2.0-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""two words""")");

  // Without a system root the program is the bare file name. A path without blanks stays unquoted,
  // and an empty argument list still sets the property, to an empty value.
  const InstallerLaunch bare = msi_launch(R"(C:\T\q.msi)", {}, std::nullopt);
  EXPECT_EQ(bare.program, "msiexec.exe");
  EXPECT_EQ(bare.parameters(),
            R"(/i C:\T\q.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");

  // Both layers of quoting at work: the empty argument becomes two quotes and then four, and the
  // opening quote of the value makes five. In the second argument the quotes around hi are first
  // escaped with a backslash and then doubled.
  const std::vector<std::string> tricky = {"", R"(say "hi")"};
  EXPECT_EQ(msi_launch("q.msi", tricky, std::nullopt).arguments.back(),
            R"(LAUNCHAPPARGS=""""" ""say \""hi\""""")");
}

TEST(MsiexecPath, FromSystemRoot) {
  EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
  EXPECT_EQ(msiexec_path(std::string_view(R"(D:\WINNT)")), R"(D:\WINNT\System32\msiexec.exe)");
}

}  // namespace
}  // namespace qv
