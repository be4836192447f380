// Watches an X server's screen for pages by their colours and says when each appears or goes.
//
//   quorvane-screen-watch FRAMEBUFFER NAME=#rrggbb [NAME=#rrggbb ...]
//       [--interval-us 1000] [--row-step 16] [--column-step 16] [--min-pixels 200] [--shots DIR]
//
// FRAMEBUFFER is the screen file of an Xvfb started with `-fbdir`: an XWD image that the server
// draws into through a shared mapping, so each poll sees the screen's pixels as they are at that
// moment without asking the server anything (and without taking its time). Each poll counts, at
// every column-step-th pixel of every row-step-th row, the pixels of each named colour; a name is
// on screen when it has at least min-pixels of them. Whenever the set of names on screen changes,
// one line goes to standard output:
//
//   <seconds since the epoch, CLOCK_REALTIME> <names on screen, comma-separated, or "-">
//
// The clock is the one Python's time.time() reads, so the runner compares these times with the
// moment it spawned a program directly. With --shots, the whole screen file is copied to DIR
// whenever a name appears, to check by eye that the frame seen is the page meant.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Signature {
  std::string name;
  std::uint32_t pixel = 0;  // the colour as the framebuffer holds it
  bool shown = false;
};

struct Options {
  const char* framebuffer = nullptr;
  std::vector<Signature> signatures;
  long interval_us = 1000;
  std::size_t row_step = 16;
  std::size_t column_step = 16;
  std::size_t min_pixels = 200;
  const char* shots = nullptr;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quorvane-screen-watch: %s\n", message.c_str());
  std::exit(2);
}

std::uint32_t big_endian_field(const unsigned char* header, std::size_t index) {
  const unsigned char* p = header + index * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

int lowest_bit(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The XWD header's fields this program reads (25 big-endian 32-bit fields in all).
enum Field : std::size_t {
  kHeaderSize = 0,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColours = 19,
};
constexpr std::size_t kHeaderFields = 25;
constexpr std::size_t kXwdColourSize = 12;

struct Screen {
  const unsigned char* map = nullptr;
  std::size_t size = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t stride = 0;
  std::size_t offset = 0;
  int red_shift = 0;
  int green_shift = 0;
  int blue_shift = 0;
  std::uint32_t colour_mask = 0;
  bool swap = false;  // pixels stored most significant byte first

  std::uint32_t pixel_of(std::uint32_t rgb) const {
    return (((rgb >> 16) & 0xFFU) << red_shift) | (((rgb >> 8) & 0xFFU) << green_shift) |
           ((rgb & 0xFFU) << blue_shift);
  }

  std::uint32_t at(std::size_t x, std::size_t y) const {
    std::uint32_t value = 0;
    std::memcpy(&value, map + offset + y * stride + x * 4, sizeof value);
    return (swap ? __builtin_bswap32(value) : value) & colour_mask;
  }
};

Screen open_screen(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(std::string("cannot stat ") + path);
  Screen screen;
  screen.size = static_cast<std::size_t>(st.st_size);
  void* mapped = ::mmap(nullptr, screen.size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) fail(std::string("cannot map ") + path);
  screen.map = static_cast<const unsigned char*>(mapped);
  if (screen.size < kHeaderFields * 4) fail("the screen file is shorter than its header");
  auto field = [&](Field f) { return big_endian_field(screen.map, f); };
  if (field(kBitsPerPixel) != 32) fail("the screen does not have 32 bits per pixel");
  screen.width = field(kWidth);
  screen.height = field(kHeight);
  screen.stride = field(kBytesPerLine);
  screen.offset = std::size_t{field(kHeaderSize)} + std::size_t{field(kColours)} * kXwdColourSize;
  screen.red_shift = lowest_bit(field(kRedMask));
  screen.green_shift = lowest_bit(field(kGreenMask));
  screen.blue_shift = lowest_bit(field(kBlueMask));
  screen.colour_mask = field(kRedMask) | field(kGreenMask) | field(kBlueMask);
  const std::uint32_t probe = 1;
  unsigned char first_byte = 0;
  std::memcpy(&first_byte, &probe, 1);
  const bool host_lsb_first = first_byte == 1;
  screen.swap = (field(kByteOrder) == 0) != host_lsb_first;
  if (screen.offset + screen.height * screen.stride > screen.size)
    fail("the screen file is truncated");
  return screen;
}

Options parse(int argc, char** argv) {
  Options options;
  auto number = [&](int& i) {
    if (i + 1 >= argc) fail(std::string(argv[i]) + " needs a value");
    return std::strtol(argv[++i], nullptr, 10);
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--interval-us") {
      options.interval_us = number(i);
    } else if (arg == "--row-step") {
      options.row_step = static_cast<std::size_t>(number(i));
    } else if (arg == "--column-step") {
      options.column_step = static_cast<std::size_t>(number(i));
    } else if (arg == "--min-pixels") {
      options.min_pixels = static_cast<std::size_t>(number(i));
    } else if (arg == "--shots") {
      if (i + 1 >= argc) fail("--shots needs a folder");
      options.shots = argv[++i];
    } else if (options.framebuffer == nullptr) {
      options.framebuffer = argv[i];
    } else {
      auto equals = arg.find("=#");
      if (equals == std::string::npos || arg.size() != equals + 8) fail("not NAME=#rrggbb: " + arg);
      Signature signature;
      signature.name = arg.substr(0, equals);
      signature.pixel =
          static_cast<std::uint32_t>(std::strtoul(arg.c_str() + equals + 2, nullptr, 16));
      options.signatures.push_back(signature);
    }
  }
  if (options.framebuffer == nullptr || options.signatures.empty()) {
    fail("usage: quorvane-screen-watch FRAMEBUFFER NAME=#rrggbb... [--interval-us N] [--row-step N]"
         " [--column-step N] [--min-pixels N] [--shots DIR]");
  }
  if (options.row_step == 0 || options.column_step == 0) fail("steps must be at least 1");
  return options;
}

double now_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void keep_shot(const Screen& screen, const char* folder, double when, const std::string& names) {
  // Copied before the slower write, so the file holds the frame that was seen.
  std::vector<unsigned char> frame(screen.map, screen.map + screen.size);
  std::array<char, 64> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%.6f", when);
  std::string path = std::string(folder) + "/" + stamp.data() + "-" + names + ".xwd";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(frame.data(), 1, frame.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  Screen screen = open_screen(options.framebuffer);
  std::vector<std::uint32_t> wanted;
  for (auto& s : options.signatures) {
    s.pixel = screen.pixel_of(s.pixel);
    wanted.push_back(s.pixel);
  }
  std::vector<std::size_t> counts(wanted.size());
  bool first = true;
  for (;;) {
    std::fill(counts.begin(), counts.end(), 0);
    for (std::size_t y = 0; y < screen.height; y += options.row_step) {
      for (std::size_t x = 0; x < screen.width; x += options.column_step) {
        const std::uint32_t pixel = screen.at(x, y);
        for (std::size_t k = 0; k < wanted.size(); ++k) counts[k] += pixel == wanted[k] ? 1U : 0U;
      }
    }
    const double when = now_seconds();
    bool changed = first, appeared = false;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      const bool shown = counts[k] >= options.min_pixels;
      if (shown != options.signatures[k].shown) {
        changed = true;
        appeared = appeared || shown;
        options.signatures[k].shown = shown;
      }
    }
    if (changed) {
      std::string names;
      for (const auto& s : options.signatures) {
        if (s.shown) names += (names.empty() ? "" : ",") + s.name;
      }
      if (appeared && options.shots != nullptr) keep_shot(screen, options.shots, when, names);
      std::printf("%.6f %s\n", when, names.empty() ? "-" : names.c_str());
      std::fflush(stdout);
      first = false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(options.interval_us));
  }
}
