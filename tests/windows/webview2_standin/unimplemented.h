// What a stub answers for a method the stand-in does not implement: a report naming the method,
// and E_NOTIMPL to the program.
#pragma once

#include <windows.h>

HRESULT standin_report_unimplemented(const char* method);

template <typename Self>
HRESULT standin_unimplemented(Self*, const char* method) {
  return standin_report_unimplemented(method);
}
