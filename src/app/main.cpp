#include "base/standard_streams.h"
#include "run_shell.h"

int main() {
  // Before anything opens a file, so that standard error cannot become one of the engine's.
  qv::open_missing_standard_streams();
  return qv::run_shell();
}
