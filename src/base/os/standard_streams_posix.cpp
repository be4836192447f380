#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/standard_streams.h"

namespace qv {

void open_missing_standard_streams() noexcept {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // Not close-on-exec: the programs this one starts get the same three streams.
    const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) continue;
    // The lower streams are open by now, so the lowest free number is this one; if another
    // thread took it meanwhile, the null device goes there all the same.
    if (opened != stream) {
      (void)dup2(opened, stream);
      (void)close(opened);
    }
  }
}

}  // namespace qv
