// urlparse INPUT [BASE]: parses INPUT (against BASE) with the WHATWG URL parser and prints the
// URL API's view of the result as one JSON object, or {"failure": true}.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/url.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: urlparse INPUT [BASE]\n";
    return 2;
  }
  const auto url =
      argc == 3 ? qv::Url::parse(argv[1], std::string_view(argv[2])) : qv::Url::parse(argv[1]);
  nlohmann::ordered_json out;
  if (!url) {
    out["failure"] = true;
  } else {
    out["href"] = url->href();
    out["origin"] = url->origin();
    out["protocol"] = url->protocol();
    out["username"] = url->username();
    out["password"] = url->password();
    out["host"] = url->host_port();
    out["hostname"] = url->hostname();
    out["port"] = url->port_text();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
  }
  std::cout << out.dump() << '\n';
  return 0;
}
