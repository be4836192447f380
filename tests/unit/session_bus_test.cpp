#include "platform/session_bus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::platform {
namespace {

TEST(BusFilterFolder, IsTheFolderOfTheSocketAsTheEngineReadsTheAddress) {
  const std::optional<std::string> none;
  struct Case {
    const char* address;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000"},
      {"unix:path=/gone/dir/bus", "/gone/dir"},
      {"unix:path=/run/user/1000/bus,guid=7fad3126d65daed7664cbd8a6b395edf", "/run/user/1000"},
      // The key is found wherever it is; the other keys stay out.
      {"unix:guid=1,path=/tmp/dbus/bus", "/tmp/dbus"},
      // A list of addresses is one long socket name to the engine.
      {"unix:path=/gone/dir/bus;unix:path=/run/user/1000/bus",
       "/gone/dir/bus;unix:path=/run/user/1000"},
      {"unix:path=/bus", "/"},
      {"unix:path=bus", "."},
      // Transports the engine makes no bus filter for.
      {"unix:abstract=/tmp/dbus-x", none},
      {"unix:tmpdir=/tmp", none},
      {"tcp:host=localhost,port=4000", none},
      {"autolaunch:", none},
      {"", none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bus_filter_folder(c.address), c.folder) << c.address;
  }
}

}  // namespace
}  // namespace qv::platform
