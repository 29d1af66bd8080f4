#pragma once
// The server list the cache benchmarks store: names spread over every two-letter prefix, the
// first `children` servers under one hypervisor ("hv-bench") and the rest over 200 others.
#include <string>
#include <vector>

#include "cache/server_list_store.h"

namespace bench {

using ServerEntry = cvn::cache::ServerListStore::Entry;

inline std::vector<ServerEntry> serverList(int count, int children) {
  std::vector<ServerEntry> list;
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ServerEntry e;
    e.ID = std::to_string(i + 1);
    char a = static_cast<char>('a' + i % 26);
    char b = static_cast<char>('a' + (i / 26) % 26);
    e.Name = std::string{a, b} + std::to_string(i) + ".example.net";
    e.Label = "Server " + e.ID;
    e.PrimaryIP = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                  std::to_string(i % 256);
    e.Parent = i < children ? "hv-bench" : "hv" + std::to_string(i % 200);
    e.ParentLabel = "Hypervisor";
    e.State = "On";
    e.Type = "VPS";
    e.Arch = "x86_64";
    e.Cores = "4";
    e.Distribution = "debian-12";
    e.RAM = "8192";
    e.Attributes = std::vector<std::string>{"monitored"};
    e.ProductName = "VPS 8GB";
    e.ProductCode = "VPS-8";
    e.ProductType = "vps";
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace bench
