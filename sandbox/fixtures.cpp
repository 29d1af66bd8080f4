// Fixture loading, the server list (fixture or generated) and small shared helpers.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "sandbox.h"

namespace cvn::sandbox {

// Loads the JSON fixtures into the Sandbox and builds the server list, either from the fixture
// servers or as options_.servers generated load-test VPS entries, and holds shared helpers for
// text, addresses and digests. load reads every fixture, indexes servers by name and id, prepares
// the signed download and calls buildServerList last, because list entries look up parent labels
// through serverByName_. A generated server enters servers_ only when findServer is asked for it;
// generatedServer then builds a full record with the same values as its list entry.
// updateListEntry keeps list_ in step with later changes to a record.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool containsNoCase(const std::string& haystack, const std::string& needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

// UTC time as "YYYY-MM-DD HH:MM:SS"; the 19 characters fit the 32-byte buffer.
std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Tries IPv4 first, then IPv6, storing 4 or 16 bytes in network order; bytes is left as it was
// when neither form parses.
bool parseAddress(const std::string& text, std::vector<uint8_t>& bytes) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    auto* p = reinterpret_cast<const uint8_t*>(&v4);
    bytes.assign(p, p + 4);
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    auto* p = reinterpret_cast<const uint8_t*>(&v6);
    bytes.assign(p, p + 16);
    return true;
  }
  return false;
}

bool inNetwork(const std::vector<uint8_t>& address, const std::string& network, int prefix) {
  std::vector<uint8_t> net;
  if (!parseAddress(network, net) || net.size() != address.size()) return false;
  if (prefix < 0 || prefix > static_cast<int>(net.size() * 8)) return false;
  for (int bit = 0; bit < prefix; ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    if ((address[bit / 8] & mask) != (net[bit / 8] & mask)) return false;
  }
  return true;
}

// Lower-case hex of the digest, 64 characters for SHA-256.
std::string sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

// Signs `data` with a new Ed25519 key, kept only in memory for this run: gives the 64 raw
// signature bytes and the base64 of the key's 32 raw public bytes.
static bool signDownload(const std::string& data, std::string& signature, std::string& publicKey) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* gen = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  // Each step runs only if every earlier one succeeded, and the contexts and key are freed on
  // every path before the result is checked.
  bool ok = gen && EVP_PKEY_keygen_init(gen) == 1 && EVP_PKEY_keygen(gen, &key) == 1;
  EVP_PKEY_CTX_free(gen);
  unsigned char raw[32];
  size_t rawLength = sizeof raw;
  ok = ok && EVP_PKEY_get_raw_public_key(key, raw, &rawLength) == 1 && rawLength == sizeof raw;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 signatures are 64 bytes, so the buffer is sized up front and the written length
  // checked afterwards.
  signature.assign(64, '\0');
  size_t length = signature.size();
  ok = ok && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
       EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                      reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
       length == 64;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return false;
  // Base64 of the 32 key bytes is 44 characters plus a NUL, which fits the 64-byte buffer; n is
  // that encoded length.
  unsigned char encoded[64];
  int n = EVP_EncodeBlock(encoded, raw, sizeof raw);
  publicKey.assign(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
  return true;
}

// Missing and null values read as empty, and non-strings come back as their JSON text, so the
// number 42 and the string "42" both yield "42". This is what lets ids stored as numbers and as
// strings compare equal throughout.
std::string text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// An absent parameter reads as empty, so callers cannot tell it from one sent empty.
std::string Params::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? "" : it->second;
}

bool Sandbox::loadFile(const std::string& name, Json& into, std::string& error) {
  std::string path = options_.dataDir + "/" + name;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  // Parses without exceptions; a parse failure shows up as a discarded value.
  Json doc = Json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded()) {
    error = "invalid JSON in " + path;
    return false;
  }
  // Fixtures are kept in the provider's envelope; a bare document is accepted as well.
  if (doc.is_object() && doc.contains("return")) doc = doc["return"];
  // After return is unwrapped, an object holding data with at most five keys is treated as a paged
  // wrapper and replaced by its data; larger objects are kept whole.
  if (doc.is_object() && doc.contains("data") && doc.size() <= 5) doc = doc["data"];
  into = std::move(doc);
  return true;
}

// Files load in order and the first failure stops loading with error set. api_info and the job
// scripts must be objects, every other file a list.
bool Sandbox::load(std::string& error) {
  struct File {
    const char* name;
    Json* into;
    bool array;
  };
  const File files[] = {
      {"clients.json", &clients_, true},
      {"contacts.json", &contacts_, true},
      {"tags.json", &tags_, true},
      {"servers.json", &servers_, true},
      {"volume_groups.json", &volumeGroups_, true},
      {"stacks.json", &stacks_, true},
      {"ips.json", &ips_, true},
      {"geo.json", &geo_, true},
      {"vlans.json", &vlans_, true},
      {"allocations.json", &allocations_, true},
      {"dns_zones.json", &zones_, true},
      {"dns_records.json", &records_, true},
      {"dns_templates.json", &templates_, true},
      {"domains.json", &domains_, true},
      {"whois.json", &whois_, true},
      {"api_info.json", &apiInfo_, false},
      {"jobs.json", &jobScripts_, false},
  };
  for (const auto& f : files) {
    if (!loadFile(f.name, *f.into, error)) return false;
    if (f.array ? !f.into->is_array() : !f.into->is_object()) {
      error = std::string(f.name) + ": expected " + (f.array ? "a list" : "an object");
      return false;
    }
  }
  // The indexes map name and id to positions in servers_; a duplicate name or id points at the
  // later server.
  for (size_t i = 0; i < servers_.size(); ++i) {
    serverByName_[text(servers_[i], "name")] = i;
    serverById_[text(servers_[i], "id")] = i;
  }
  // Notes added at run time continue after the highest id of the fixtures.
  for (const auto& e : ips_) {
    for (const auto& n : e.value("notes", Json::array())) {
      std::string id = text(n, "id");
      // Ids of ten or more digits are skipped, so stoull stays far from overflow.
      if (!id.empty() && id.size() < 10 &&
          id.find_first_not_of("0123456789") == std::string::npos) {
        nextNote_ = std::max<uint64_t>(nextNote_, std::stoull(id) + 1);
      }
    }
  }
  if (!options_.downloadFile.empty()) {
    std::ifstream in(options_.downloadFile, std::ios::binary);
    if (!in) {
      error = "cannot read " + options_.downloadFile;
      return false;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    downloadBody_ = buf.str();
  } else {
    downloadBody_ =
        "#!/bin/sh\necho 'cvn-console " + options_.publishedVersion + " (sandbox download)'\n";
  }
  // A wrong digest is the digest of other bytes, so it still looks like one.
  downloadDigest_ = sha256Hex(options_.wrongChecksum ? downloadBody_ + "tampered" : downloadBody_);
  // wrongChecksum and wrongSignature each alter only their own value, so a client can be tested
  // against one failure at a time.
  if (!signDownload(options_.wrongSignature ? downloadBody_ + "tampered" : downloadBody_,
                    downloadSignature_, updatePublicKey_)) {
    error = "cannot make a signing key";
    return false;
  }
  // The public key is written with a trailing newline, and a failed flush is reported as an
  // unwritable file.
  if (!options_.updateKeyFile.empty()) {
    std::ofstream out(options_.updateKeyFile, std::ios::trunc);
    out << updatePublicKey_ << "\n";
    if (!out.flush()) {
      error = "cannot write " + options_.updateKeyFile;
      return false;
    }
  }
  buildServerList();
  return true;
}

// Builds the compact list form of a server; parentlabel is the label of the server named in
// parent_name, or empty when that name is not a known server.
std::string Sandbox::renderListEntry(const Json& s) const {
  std::string parent = text(s, "parent_name");
  std::string parentLabel;
  if (auto it = serverByName_.find(parent); it != serverByName_.end()) {
    parentLabel = text(servers_[it->second], "label");
  }
  Json product = s.value("product", Json::object());
  Json e = Json::object();
  e["id"] = text(s, "id");
  e["name"] = text(s, "name");
  e["label"] = text(s, "label");
  e["primary_ip"] = text(s, "primary_ip");
  e["parentname"] = parent;
  e["parentlabel"] = parentLabel;
  e["state"] = text(s, "state");
  e["type"] = text(s, "type");
  e["drbd"] = text(s, "drbd");
  e["arch"] = text(s, "arch");
  e["core"] = text(s, "core");
  e["cores"] = text(s, "cores");
  e["distro"] = text(s, "distro");
  e["ram"] = text(s, "ram");
  e["attributes"] = s.value("attributes", Json::array());
  e["product_name"] = text(product, "name");
  e["product_code"] = text(product, "code");
  e["product_type"] = text(product, "type");
  return e.dump();
}

namespace {

// Generated names are zero-padded to six digits or to the digit count of the total, whichever is
// larger: 500 servers give vps-000001, 2000000 give vps-0000001.
int generatedWidth(long count) {
  return std::max(6, static_cast<int>(std::to_string(count).size()));
}

// Addresses wrap after 131072 servers. For i = 70000, n = 65536 + 4464, giving 198.19.17.112.
std::string generatedIP(long i) {
  long n = i % 131072;  // 198.18.0.0/15, the benchmarking range
  return fmt::format("198.{}.{}.{}", 18 + (n >> 16), (n >> 8) & 255, n & 255);
}

}  // namespace

// Maps a vps- name with exactly the current width, or an id from 1000001 up, back to its 1-based
// index; "vps-000042" and "1000042" both give 42. 0 means not a generated server, and always
// results when the server count is zero or negative.
long Sandbox::generatedIndex(const std::string& nameOrId) const {
  if (options_.servers <= 0) return 0;
  std::string digits;
  long offset = 0;
  if (nameOrId.rfind("vps-", 0) == 0) {
    digits = nameOrId.substr(4);
    if (static_cast<int>(digits.size()) != generatedWidth(options_.servers)) return 0;
  } else {
    digits = nameOrId;
    offset = 1000000;
  }
  // At most nine digits keeps stol within range.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  long i = std::stol(digits) - offset;
  return (i >= 1 && i <= options_.servers) ? i : 0;
}

// Parents and clients are assigned round robin from index 1, as in buildServerList, so server i
// has the same parent and client here as in its list entry.
Json Sandbox::generatedServer(long i) const {
  const std::string& parent = generatedParents_[(i - 1) % generatedParents_.size()];
  const std::string& client = generatedClients_[(i - 1) % generatedClients_.size()];
  std::string ip = generatedIP(i);
  Json attributes = Json::array();
  if (i % 10 == 0) attributes.push_back("HIGH_CPU");
  if (i % 10 == 5) attributes.push_back("STANDARD_CPU");
  Json s = Json::object();
  s["id"] = std::to_string(1000000 + i);
  s["name"] = fmt::format("vps-{:0{}d}", i, generatedWidth(options_.servers));
  s["label"] = fmt::format("Load test server {}", i);
  // client_id is stored as a number, and text() renders it the same as a string id.
  s["client_id"] = std::stoll(client);
  s["client_name"] = clientName(client);
  s["vlan_id"] = "100";
  s["vlan_label"] = "Auckland Public 1";
  s["type"] = "VPS";
  s["ram"] = i % 2 ? "2048" : "4096";
  s["core"] = "";
  s["cores"] = "2";
  s["drbd"] = "0";
  s["distro"] = "debian12";
  s["arch"] = "x86_64";
  s["rescue"] = "0";
  s["managed"] = "0";
  s["managed_name"] = "";
  // Every 17th server starts Off and odd indexes get 2048 RAM, the same rules the list entry uses.
  s["state"] = i % 17 == 0 ? "Off" : "On";
  s["notes"] = "";
  s["parent_name"] = parent;
  s["primary_ip"] = ip;
  s["product"] = {{"product_id", "310"},        {"group_id", "12"},
                  {"code", "VPS-STD-2G"},       {"type", "vps"},
                  {"name", "Standard VPS 2GB"}, {"attributes", {{"tags", {"vps", "standard"}}}}};
  s["ips"] = Json::array({Json{{"id", std::to_string(3000000 + i)},
                               {"ip_addr", ip},
                               {"network", "198.18.0.0"},
                               {"broadcast", "198.19.255.255"},
                               {"netmask", "255.254.0.0"},
                               {"gateway", "198.18.0.1"},
                               {"ip_type", "1"},
                               {"addr_family", 4},
                               {"prefix", "15"},
                               {"primary", true},
                               {"rdns", s["name"].get<std::string>() + ".sandbox.corvane.net"}}});
  s["partitions"] = Json::array({Json{{"id", std::to_string(4000000 + i)},
                                      {"name", "root"},
                                      {"device", "xvda1"},
                                      {"mountpoint", "/"},
                                      {"size", "40"},
                                      {"fstype", "ext4"},
                                      {"drbd", "0"},
                                      {"type", "ssd"}}});
  s["tags"] = Json::array({"load-test"});
  s["attributes"] = attributes;
  s["live_upgrade"] = false;
  s["hypervisor"] = "kvm";
  s["locked"] = "0";
  s["datacenter"] = "";
  s["cabinet"] = "";
  s["rack_unit"] = "";
  s["created"] = "2024-03-01 09:00:00";
  return s;
}

// A negative server count lists the fixture servers sorted by name and indexed through
// listByName_. Zero or more replaces them with that many generated entries, where position i-1
// holds server i, so no name index is built.
void Sandbox::buildServerList() {
  list_.clear();
  listByName_.clear();
  if (options_.servers < 0) {
    for (const auto& s : servers_) {
      std::string id = text(s, "id");
      // Ids that are not up to 14 plain digits get idNumber 0.
      long idNumber =
          id.find_first_not_of("0123456789") == std::string::npos && !id.empty() && id.size() < 15
              ? std::stol(id)
              : 0;
      list_.push_back({idNumber, id, text(s, "name"), text(s, "label"), text(s, "parent_name"),
                       text(s, "client_id"), renderListEntry(s)});
    }
    std::sort(list_.begin(), list_.end(),
              [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; });
    for (size_t i = 0; i < list_.size(); ++i) listByName_[list_[i].name] = i;
    return;
  }

  // Generated servers hang under the fixture hypervisors and belong to the open clients,
  // both round robin, so children views and client server lists grow with the count.
  generatedParents_.clear();
  for (const auto& s : servers_) {
    std::string type = text(s, "type");
    if (type == "Domain0" || type == "Proxmox Hypervisor")
      generatedParents_.push_back(text(s, "name"));
  }
  if (generatedParents_.empty()) generatedParents_.push_back("hv-sandbox");
  generatedClients_.clear();
  for (const auto& c : clients_) {
    if (text(c, "closed") != "1") generatedClients_.push_back(text(c, "client_id"));
  }
  if (generatedClients_.empty()) generatedClients_.push_back("1");

  // Each parent label is encoded once as a quoted, escaped JSON string and inserted as is into
  // every entry under that parent.
  std::vector<std::string> parentLabels;  // as JSON strings
  for (const auto& p : generatedParents_) {
    auto it = serverByName_.find(p);
    parentLabels.push_back(
        Json(it == serverByName_.end() ? "" : text(servers_[it->second], "label")).dump());
  }
  int width = generatedWidth(options_.servers);
  list_.reserve(static_cast<size_t>(options_.servers));
  for (long i = 1; i <= options_.servers; ++i) {
    size_t p = (i - 1) % generatedParents_.size();
    ListEntry e;
    e.idNumber = 1000000 + i;
    e.id = std::to_string(e.idNumber);
    e.name = fmt::format("vps-{:0{}d}", i, width);
    e.label = fmt::format("Load test server {}", i);
    e.parent = generatedParents_[p];
    e.clientId = generatedClients_[(i - 1) % generatedClients_.size()];
    std::string attributes = i % 10 == 0   ? R"(["HIGH_CPU"])"
                             : i % 10 == 5 ? R"(["STANDARD_CPU"])"
                                           : "[]";
    // Formats the entry text directly instead of building a Json object; its fields and values
    // must stay in step with renderListEntry and generatedServer, which describe the same server.
    e.json = fmt::format(
        R"({{"id":"{}","name":"{}","label":"{}","primary_ip":"{}","parentname":"{}",)"
        R"("parentlabel":{},"state":"{}","type":"VPS","drbd":"0","arch":"x86_64","core":"",)"
        R"("cores":"2","distro":"debian12","ram":"{}","attributes":{},)"
        R"("product_name":"Standard VPS 2GB","product_code":"VPS-STD-2G","product_type":"vps"}})",
        e.id, e.name, e.label, generatedIP(i), e.parent, parentLabels[p],
        i % 17 == 0 ? "Off" : "On", i % 2 ? "2048" : "4096", attributes);
    list_.push_back(std::move(e));
  }
}

// Generated names find their slot by index arithmetic and fixture names through listByName_; a
// server found in neither leaves the list unchanged.
void Sandbox::updateListEntry(const Json& server) {
  std::string name = text(server, "name");
  size_t index = 0;
  if (long g = generatedIndex(name); g > 0) {
    index = static_cast<size_t>(g - 1);
  } else if (auto it = listByName_.find(name); it != listByName_.end()) {
    index = it->second;
  } else {
    return;
  }
  list_[index].json = renderListEntry(server);
}

// Looks a server up by name, then by id, then as a generated index.
Json* Sandbox::findServer(const std::string& nameOrId) {
  if (nameOrId.empty()) return nullptr;
  if (auto it = serverByName_.find(nameOrId); it != serverByName_.end())
    return &servers_[it->second];
  if (auto it = serverById_.find(nameOrId); it != serverById_.end()) return &servers_[it->second];
  long g = generatedIndex(nameOrId);
  if (g == 0) return nullptr;
  // A generated server becomes a real record on first use, so state changes stick.
  servers_.push_back(generatedServer(g));
  size_t i = servers_.size() - 1;
  serverByName_[text(servers_[i], "name")] = i;
  serverById_[text(servers_[i], "id")] = i;
  return &servers_[i];
}

// Linear scan that returns the first client with a matching id.
Json* Sandbox::findClient(const std::string& id) {
  for (auto& c : clients_) {
    if (text(c, "client_id") == id) return &c;
  }
  return nullptr;
}

// Returns the first matching client's name, or empty when the id is unknown.
std::string Sandbox::clientName(const std::string& id) const {
  for (const auto& c : clients_) {
    if (text(c, "client_id") == id) return text(c, "name");
  }
  return "";
}

}  // namespace cvn::sandbox
