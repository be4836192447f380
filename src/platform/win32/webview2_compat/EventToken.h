// The SDK's WebView2.h includes "EventToken.h" with the capitals of the Windows SDK's file name;
// mingw-w64 ships the same declarations as <eventtoken.h>, and a cross build on a case-sensitive
// file system finds only that spelling. This is the only shim the SDK's header needs here.
#pragma once
#include <eventtoken.h>
