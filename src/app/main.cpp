/*
 * Hands control to run_shell and returns its result as the process's exit code.
 */
#include "run_shell.h"

int main() {
  return qv::run_shell();
}
