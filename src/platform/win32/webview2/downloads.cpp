// A WebView2 web view's downloads: put to the hook, saved under a numbered name or cancelled.
#include "platform/win32/webview2/web_view_host.h"

namespace qv::platform::win32::webview2 {
HRESULT WebView2View::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  LPWSTR raw_uri = nullptr;
  std::optional<Url> url;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation &&
      SUCCEEDED(operation->get_Uri(&raw_uri))) {
    url = parse(take_engine_string(raw_uri));
  }
  // Nothing is written before the hook has answered; without a hook nothing is written at all.
  if (!description_.download_hook || !url) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // The engine does not tell which document asked for a download; the document this web view
  // shows stands for it. A frame inside it is judged as that document, which the shell's rule
  // still limits to files of the portal's own origin. blob: and data: URLs carry no headers, so
  // nothing names a document for them.
  Initiator initiator;
  if (url->scheme() != "blob" && url->scheme() != "data") {
    if (const std::optional<std::string> shown = committed_url()) initiator = Url::parse(*shown);
  }
  DownloadResponse response = description_.download_hook(*url, initiator);
  if (response.verdict != DownloadVerdict::kSave || !response.file_name) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  LPWSTR raw_suggested = nullptr;
  args->get_ResultFilePath(&raw_suggested);
  const std::filesystem::path suggested(take_engine_string(raw_suggested));
  const Result<std::wstring> name =
      wide(response.file_name(text_of(suggested.filename().wstring())));
  PWSTR raw_folder = nullptr;
  const HRESULT found =
      SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &raw_folder);
  const std::filesystem::path folder = raw_folder != nullptr ? raw_folder : L"";
  CoTaskMemFree(raw_folder);
  if (!name || name->empty() || FAILED(found)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const std::string base = text_of(*name);
  for (unsigned number = 0; number < 10000; ++number) {
    const Result<std::wstring> candidate = wide(numbered_file_name(base, number));
    if (!candidate) break;
    const std::filesystem::path target = folder / *candidate;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) continue;
    args->put_ResultFilePath(target.c_str());
    // Our own folder and name: the engine's download bar asks nothing more.
    args->put_Handled(TRUE);
    return S_OK;
  }
  args->put_Cancel(TRUE);
  return S_OK;
}

}  // namespace qv::platform::win32::webview2
