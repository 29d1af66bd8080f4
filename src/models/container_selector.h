#pragma once
// Which server's containers to list: the client, the server's id and its name, copied from
// the server record when a server model is built. Listing the containers through it belongs
// to the container model.
#include <string>

namespace cvn::models::server {

struct Container {
  long long ClientID = 0;
  std::string ServerID;
  std::string ServerName;
};

}  // namespace cvn::models::server
