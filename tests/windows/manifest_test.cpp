// The application manifest the Windows programs carry (cmake/windows/app.manifest.in): that Windows
// finds each setting where it looks for it, and what the settings change in the running process.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Wine 8 reads the manifest (the activation context below is Wine's own) but does not apply its
// code page or DPI awareness and reports Common Controls 5 either way: those effects are checked
// on Windows only.
bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring setting(const wchar_t* name_space, const wchar_t* name) {
  std::wstring value(64, L'\0');
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, nullptr, name_space, name, value.data(), value.size(), &written)) {
    return L"(none: error " + std::to_wstring(GetLastError()) + L")";
  }
  value.resize(written > 0 ? written - 1 : 0);  // written counts the terminating NUL
  return value;
}

TEST(ApplicationManifest, WindowsFindsEachSettingInItsNamespace) {
  const struct {
    const wchar_t* name_space;
    const wchar_t* name;
    const wchar_t* value;
  } rows[] = {
      {L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage", L"UTF-8"},
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2"},
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
  };
  for (const auto& row : rows) EXPECT_EQ(setting(row.name_space, row.name), row.value) << row.name;
}

TEST(ApplicationManifest, CommonControlsComeFromTheVersionSixAssembly) {
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof(data);
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &data))
      << "comctl32.dll is not redirected to a side-by-side assembly: error " << GetLastError();

  if (under_wine()) GTEST_SKIP() << "Wine 8's comctl32 reports version 5 in either assembly";
  const HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl32, nullptr);
  DLLVERSIONINFO version{};
  version.cbSize = sizeof(version);
  const FARPROC get_version = GetProcAddress(comctl32, "DllGetVersion");
  ASSERT_NE(get_version, nullptr);
  ASSERT_EQ(reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(get_version))(&version),
            S_OK);
  EXPECT_EQ(version.dwMajorVersion, 6u);
  FreeLibrary(comctl32);
}

TEST(ApplicationManifest, NarrowTextIsUtf8) {
  if (under_wine()) GTEST_SKIP() << "Wine 8 does not apply activeCodePage";
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  // What that is for: the portable core's char paths are UTF-8, and the C++ library converts them
  // with the process code page.
  const auto dir = std::filesystem::temp_directory_path() / "qv-\xD0\x9A\xD0\xB2\xD0\xBE\xD1\x80";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt").string();
  { std::ofstream(file) << "x"; }
  EXPECT_TRUE(std::filesystem::exists(dir / L"\x0444\x0430\x0439\x043B.txt")) << file;
  std::filesystem::remove_all(dir);
}

TEST(ApplicationManifest, PerMonitorV2DpiAwareness) {
  if (under_wine()) GTEST_SKIP() << "Wine 8 does not apply dpiAwareness";
  EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(),
                                           DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
}

}  // namespace
