// Reads a shortcut's application user model ID the way the shell does, through the shell link's
// property store, for the installers' tests:
//   shortcut_app_id <file.lnk>
// Prints the System.AppUserModel.ID value (UTF-8) and ends with 0; ends with 2 when the shortcut
// has none, with 3 when this system's shell link keeps no properties (Wine 8: its property store
// answers E_NOTIMPL to reads, and writes nothing), with 1 (and the failing step on standard
// error) when the shortcut cannot be read.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shellapi.h>
#include <shobjidl.h>
// The property key's definition, not only its declaration (mingw-w64's libuuid has none).
#include <initguid.h>
#include <propkey.h>

#include <cstdio>
#include <string>

namespace {

int failed(const char* step, HRESULT result) {
  std::fprintf(stderr, "%s: 0x%08lx\n", step, static_cast<unsigned long>(result));
  return 1;
}

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

int read_app_id(const wchar_t* path) {
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  if (FAILED(result)) return failed("CoCreateInstance(CLSID_ShellLink)", result);
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(result)) {
    link->Release();
    return failed("QueryInterface(IPersistFile)", result);
  }
  result = file->Load(path, STGM_READ);
  file->Release();
  if (FAILED(result)) {
    link->Release();
    return failed("IPersistFile::Load", result);
  }
  IPropertyStore* store = nullptr;
  result = link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store));
  link->Release();
  if (FAILED(result)) return failed("QueryInterface(IPropertyStore)", result);
  PROPVARIANT value;
  PropVariantInit(&value);
  result = store->GetValue(PKEY_AppUserModel_ID, &value);
  store->Release();
  if (result == E_NOTIMPL) {
    std::fputs("this system's shell link keeps no properties\n", stderr);
    return 3;
  }
  if (FAILED(result)) return failed("IPropertyStore::GetValue(PKEY_AppUserModel_ID)", result);
  int code = 2;
  if (value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
    std::fputs(utf8(value.pwszVal).c_str(), stdout);
    code = 0;
  } else if (value.vt != VT_EMPTY) {
    std::fprintf(stderr, "PKEY_AppUserModel_ID has type %u, not VT_LPWSTR\n",
                 static_cast<unsigned>(value.vt));
    code = 1;
  }
  PropVariantClear(&value);
  return code;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    std::fputs("usage: shortcut_app_id <file.lnk>\n", stderr);
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fputs("cannot initialise COM\n", stderr);
    return 1;
  }
  const int code = read_app_id(argv[1]);
  CoUninitialize();
  LocalFree(argv);
  return code;
}
