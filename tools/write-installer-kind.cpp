// Packaging step: writes the installer kind into a built program's installer-kind marker.
// Usage: write-installer-kind <program file> <kind>     e.g. write-installer-kind app.exe nsis
//        write-installer-kind <program file>            prints the kind the file holds
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/update/installer_kind_marker.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <program file> [<kind>]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 1;
    }
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  if (argc == 2) {
    const auto kind = qv::read_installer_kind_marker(bytes);
    if (!kind) {
      std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.c_str(), kind.error().c_str());
      return 1;
    }
    std::printf("%s\n", kind->c_str());
    return 0;
  }
  const auto offset = qv::write_installer_kind_marker(bytes, argv[2]);
  if (!offset) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.c_str(), offset.error().c_str());
    return 1;
  }
  // Only the marker's bytes change: write them in place.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(*offset));
  out.write(reinterpret_cast<const char*>(bytes.data() + *offset),
            static_cast<std::streamsize>(qv::kInstallerKindMarkerSize));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
    return 1;
  }
  return 0;
}
