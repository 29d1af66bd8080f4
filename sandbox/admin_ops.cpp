// Operations of the admin flavour (/Admin/1.0): clients, contacts, servers, tags, DNS zones,
// registry domains, IP addresses and VLANs. Callers hold mutex_.
#include <algorithm>
#include <cstdio>

#include "sandbox.h"

namespace cvn::sandbox {

namespace {

// Copies only the listed keys, in the order given, and writes "" for any key the record lacks, so
// every object a listing returns has the same set of fields.
Json pick(const Json& from, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  for (const char* k : keys) {
    auto it = from.find(k);
    out[k] = it == from.end() ? Json("") : *it;
  }
  return out;
}

// Reads a plain decimal count, and returns the fallback for an empty string, a sign, any other
// character, or more than nine digits, so std::stol never sees text it cannot convert or a value
// beyond range; "0042" gives 42 and "-1" gives the fallback.
long number(const std::string& s, long fallback) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) {
    return fallback;
  }
  return std::stol(s);
}

// Any direction other than "desc", in any case, sorts ascending.
bool descending(const std::string& dir) {
  return lower(dir) == "desc";
}

// Compares by parsed bytes rather than by text, so two spellings of one address are equal; an
// unparseable stored address never matches.
bool sameAddress(const std::string& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> parsed;
  return parseAddress(a, parsed) && parsed == b;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[3];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

}  // namespace

Reply Sandbox::getClient(const Params& p) {
  Json* c = findClient(p.get("client_id"));
  if (!c) return refusal(404, "Client not found");
  return success(*c);
}

// A filter that is empty does not apply. "closed" compares only whether both sides are "1", so
// "0", "no" and any other value all select open clients.
Reply Sandbox::listClients(const Params& p) {
  std::string name = p.get("filters[name]");
  std::string id = p.get("filters[client_id]");
  std::string parent = p.get("filters[parent_id]");
  std::string closed = p.get("filters[closed]");
  std::string sortBy = p.get("filters[sort_by]");
  std::vector<const Json*> found;
  for (const auto& c : clients_) {
    if (!name.empty() && !containsNoCase(text(c, "name"), name)) continue;
    if (!id.empty() && text(c, "client_id") != id) continue;
    if (!parent.empty() && text(c, "parent_id") != parent) continue;
    if (!closed.empty() && (text(c, "closed") == "1") != (closed == "1")) continue;
    found.push_back(&c);
  }
  // By default clients sort by lower-cased name. With sort_by "client_id" they sort numerically,
  // and an id that number() rejects sorts as 0. The sort is stable, so ties keep the order of
  // clients_.
  std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) {
    if (sortBy == "client_id") {
      return number(text(*a, "client_id"), 0) < number(text(*b, "client_id"), 0);
    }
    return lower(text(*a, "name")) < lower(text(*b, "name"));
  });
  // Reversing after the stable sort also reverses the order of equal keys.
  if (descending(p.get("filters[sort_dir]"))) std::reverse(found.begin(), found.end());
  Json data = Json::array();
  for (const Json* c : found)
    data.push_back(pick(*c, {"client_id", "name", "parent_id", "closed"}));
  return successData(data);
}

// The client is looked up first, so an unknown id gives 404 instead of an empty list.
Reply Sandbox::listClientContacts(const Params& p) {
  std::string id = p.get("client");
  if (!findClient(id)) return refusal(404, "Client not found");
  Json data = Json::array();
  for (const auto& c : contacts_) {
    if (text(c, "client_id") != id) continue;
    data.push_back(pick(c, {"contact_id", "title", "firstname", "lastname", "username", "email",
                            "default_contact", "role_accounts", "role_domains", "role_technical"}));
  }
  return successData(data);
}

Reply Sandbox::getContact(const Params& p) {
  std::string id = p.get("contact_id");
  for (const auto& c : contacts_) {
    // An empty id matches nothing, not even a contact whose contact_id is empty.
    if (!id.empty() && text(c, "contact_id") == id) {
      Json out = c;
      // The reply is a copy, so erasing client_id leaves the stored contact unchanged.
      out.erase("client_id");
      return success(out);
    }
  }
  return refusal(404, "Contact not found");
}

Reply Sandbox::getServer(const Params& p) {
  Json* s = findServer(p.get("server"));
  if (!s) return refusal(404, "Server Not Found");
  Json out = *s;
  out.erase("arch");
  return success(out);
}

Reply Sandbox::listServers(const Params& p) {
  std::string client = p.get("filters[client_id]");
  std::string parent = p.get("filters[parent]");
  std::string sortBy = p.get("filters[sort_by]");
  bool desc = descending(p.get("filters[sort_dir]"));
  // The page number is at least 1. A page size of zero or one that cannot be read falls back to
  // 250, and any size is capped at 1000.
  long page = std::max(1L, number(p.get("filters[page_number]"), 1));
  long size = number(p.get("filters[page_size]"), 250);
  if (size < 1) size = 250;
  size = std::min(size, 1000L);

  // The common case (the whole list by name) pages straight from the sorted list.
  std::vector<size_t> picked;
  bool byName = sortBy.empty() || sortBy == "name";
  bool whole = client.empty() && parent.empty() && byName;
  if (!whole) {
    for (size_t i = 0; i < list_.size(); ++i) {
      if (!client.empty() && list_[i].clientId != client) continue;
      if (!parent.empty() && list_[i].parent != parent) continue;
      picked.push_back(i);
    }
    if (!byName) {
      std::stable_sort(picked.begin(), picked.end(), [&](size_t a, size_t b) {
        if (sortBy == "id") return list_[a].idNumber < list_[b].idNumber;
        if (sortBy == "label") return list_[a].label < list_[b].label;
        if (sortBy == "parent" || sortBy == "parentname") return list_[a].parent < list_[b].parent;
        return list_[a].name < list_[b].name;
      });
    }
  }
  size_t total = whole ? list_.size() : picked.size();
  // Rounds up, so 501 servers at 250 per page give 3 pages, and an empty result gives 0 pages.
  long totalPages = static_cast<long>((total + size - 1) / size);
  size_t first = static_cast<size_t>((page - 1) * size);
  std::string data = "[";
  size_t count = 0;
  // Positions are counted over the ascending order. With desc, position k reads from the end, so
  // page 1 descending holds the last size entries, newest first.
  for (size_t k = first; k < total && count < static_cast<size_t>(size); ++k, ++count) {
    size_t pos = desc ? total - 1 - k : k;
    size_t i = whole ? pos : picked[pos];
    if (count) data += ',';
    data += list_[i].json;
  }
  data += ']';
  std::string body = R"({"msg":"Success","status":true,"return":{"total_items":)" +
                     std::to_string(total) + R"(,"current_items":)" + std::to_string(count) +
                     R"(,"current_page":)" + std::to_string(page) + R"(,"total_pages":)" +
                     std::to_string(totalPages) + R"(,"data":)" + data + "}}";

  // A page listed in failPages fails after its body has been built. A status of 0 sends the body
  // and then drops the connection; any other value is returned as an error with that status.
  if (auto it = options_.failPages.find(page); it != options_.failPages.end()) {
    if (it->second == 0) {
      Reply r{200, std::move(body)};
      r.dropConnection = true;
      return r;
    }
    return refusal(it->second, "Internal Server Error");
  }
  return Reply{200, std::move(body)};
}

Reply Sandbox::listVolumeGroups(const Params& p) {
  std::string name = p.get("server_name");
  // The server must be known, otherwise 404. Each group is copied without its server_name key.
  if (!findServer(name)) return refusal(404, "Server Not Found");
  Json data = Json::array();
  for (const auto& v : volumeGroups_) {
    if (text(v, "server_name") != name) continue;
    Json out = v;
    out.erase("server_name");
    data.push_back(std::move(out));
  }
  return success(data);
}

Reply Sandbox::findTags(const Params& p) {
  std::string table = p.get("entity_table_name");
  std::string id = p.get("entity_id");
  // Only the tables "clients" and "servers" are accepted. Any other name, the empty one included,
  // gives 400 with the name in the message.
  if (table != "clients" && table != "servers") {
    return refusal(400, "Invalid entity table name: " + table);
  }
  Json data = Json::array();
  for (const auto& t : tags_) {
    if (text(t, "entity_table_name") == table && text(t, "entity_id") == id) {
      data.push_back(pick(t, {"id", "client_id", "name", "annotation"}));
    }
  }
  return success(data);
}

Reply Sandbox::listZones(const Params& p) {
  std::string client = p.get("filters[client_id]");
  std::string name = p.get("filters[name]");
  Json data = Json::array();
  for (const auto& z : zones_) {
    // The client filter is matched against each zone's "account" field.
    if (!client.empty() && text(z, "account") != client) continue;
    if (!name.empty() && !containsNoCase(text(z, "name"), name)) continue;
    data.push_back(z);
  }
  return successData(data);
}

Reply Sandbox::listRegistryDomains(const Params& p) {
  std::string client = p.get("filters[client_id]");
  std::string domain = p.get("filters[domain]");
  std::string sortBy = p.get("filters[sort_by]");
  long page = std::max(1L, number(p.get("filters[page_number]"), 1));
  // Unlike the server list, the page size here has no upper cap; zero or an unreadable size falls
  // back to 100.
  long size = number(p.get("filters[page_size]"), 100);
  if (size < 1) size = 100;
  std::vector<const Json*> found;
  for (const auto& d : domains_) {
    if (!client.empty() && text(d, "client_id") != client) continue;
    if (!domain.empty() && !containsNoCase(text(d, "domain"), domain)) continue;
    found.push_back(&d);
  }
  // The default order is by numeric domain_id. "domain" and "state" compare the text byte by byte,
  // so case matters.
  std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) {
    if (sortBy == "domain") return text(*a, "domain") < text(*b, "domain");
    if (sortBy == "state") return text(*a, "state") < text(*b, "state");
    return number(text(*a, "domain_id"), 0) < number(text(*b, "domain_id"), 0);
  });
  if (descending(p.get("filters[sort_dir]"))) std::reverse(found.begin(), found.end());
  Json data = Json::array();
  // The loop starts at the first item of the page and stops at the page size or at the end; a page
  // past the end gives an empty data list but still reports the totals.
  for (size_t i = static_cast<size_t>((page - 1) * size);
       i < found.size() && data.size() < static_cast<size_t>(size); ++i) {
    data.push_back(pick(*found[i], {"domain_id", "client_id", "domain", "state", "api", "locked",
                                    "private", "pending", "registrant_name", "client_name"}));
  }
  Json ret = Json::object();
  ret["total_items"] = found.size();
  ret["current_items"] = data.size();
  ret["current_page"] = page;
  ret["total_pages"] = (found.size() + size - 1) / size;
  ret["data"] = data;
  return success(ret);
}

// The address record is put together from the networks of the VLANs, the servers whose
// addresses include it and the per-address extras (reverse DNS, reservations, notes).
Json Sandbox::ipRecord(const std::string& address, bool& known) {
  std::vector<uint8_t> bytes;
  parseAddress(address, bytes);
  known = false;
  Json network = Json::object();
  Json vlan = Json::object();
  // The first VLAN network that contains the address supplies both network and vlan; the two
  // breaks stop the search there.
  for (const auto& v : vlans_) {
    for (const auto& n : v.value("networks", Json::array())) {
      if (!inNetwork(bytes, text(n, "network_addr"),
                     static_cast<int>(number(text(n, "prefix"), -1)))) {
        continue;
      }
      network = {{"id", text(n, "id")},
                 {"label", text(n, "label")},
                 {"network_addr", text(n, "network_addr") + "/" + text(n, "prefix")},
                 {"gateway", text(n, "gateway")},
                 {"allocation_size", text(n, "allocation_size")},
                 {"total_available", text(n, "total_available")},
                 {"dc", text(n, "dc")}};
      vlan = {
          {"vlan_id", text(v, "vlan_id")}, {"label", text(v, "label")}, {"code", text(v, "code")}};
      known = true;
      break;
    }
    if (known) break;
  }
  const Json* extra = nullptr;
  // No break here, so if several ips_ entries parse to the same address, the last one wins.
  for (const auto& e : ips_) {
    if (sameAddress(text(e, "ip_addr"), bytes)) extra = &e;
  }

  Json servers = Json::array();
  std::string rdns;
  std::string clientId;
  std::string client;
  // A server counts once, on its first matching address. The reverse DNS name and the client come
  // from the first server that matched.
  auto addServer = [&](const Json& s) {
    for (const auto& ip : s.value("ips", Json::array())) {
      if (!sameAddress(text(ip, "ip_addr"), bytes)) continue;
      servers.push_back(
          {{"id", text(s, "id")}, {"name", text(s, "name")}, {"label", text(s, "label")}});
      if (rdns.empty()) rdns = text(ip, "rdns");
      if (clientId.empty()) {
        clientId = text(s, "client_id");
        client = text(s, "client_name");
      }
      return true;
    }
    return false;
  };
  for (const auto& s : servers_) addServer(s);
  if (options_.servers > 0 && bytes.size() == 4 && bytes[0] == 198 && (bytes[1] & 0xfe) == 18) {
    long i = ((bytes[1] - 18L) << 16) | (bytes[2] << 8) | bytes[3];
    if (i >= 1 && i <= options_.servers) {
      Json g = generatedServer(i);
      // A generated server is skipped when its name is already in serverByName_.
      if (serverByName_.find(text(g, "name")) == serverByName_.end()) addServer(g);
    }
  }

  // Being used implies being allocated. Reserved comes only from the ips_ entry.
  bool used = !servers.empty();
  bool allocated = used;
  bool reserved = false;
  if (extra) {
    if (rdns.empty()) rdns = text(*extra, "rdns");
    if (clientId.empty()) {
      clientId = text(*extra, "client_id");
      client = text(*extra, "client_name");
    }
    // An address can stay marked in use after its server record is gone.
    used = used || extra->value("used", false);
    allocated = allocated || used || extra->value("allocated", false);
    reserved = extra->value("reserved", false);
  }
  // An address is known if it lies in a network, is in use, or has an ips_ entry, for example one
  // with only notes.
  known = known || used || extra;

  Json r = Json::object();
  r["ip_addr"] = address;
  r["rdns"] = rdns;
  r["allocated"] = allocated;
  r["client_id"] = clientId;
  r["client_name"] = client;
  r["used"] = used;
  r["reserved"] = reserved;
  r["servers"] = servers;
  r["network"] = network;
  r["vlan"] = vlan;
  return r;
}

Json Sandbox::infoRecord(const std::string& address) {
  bool known = false;
  Json rec = ipRecord(address, known);
  std::vector<uint8_t> bytes;
  parseAddress(address, bytes);
  const Json* extra = nullptr;
  for (const auto& e : ips_) {
    if (sameAddress(text(e, "ip_addr"), bytes)) extra = &e;
  }

  // The status stays empty for an address that is neither in a network nor known. Otherwise the
  // first true flag wins, in the order used, reserved, allocated.
  bool inNet = !rec["network"].empty();
  std::string status;
  if (inNet || known) {
    status = rec["used"].get<bool>()        ? "In Use"
             : rec["reserved"].get<bool>()  ? "Reserved"
             : rec["allocated"].get<bool>() ? "Allocated"
                                            : "Available";
  }
  Json my = Json::object();
  my["status"] = status;
  my["network_label"] = inNet ? text(rec["network"], "label") : "";
  my["network_addr"] = inNet ? text(rec["network"], "network_addr") : "";
  my["vlan_label"] = inNet ? text(rec["vlan"], "label") : "";
  my["vlan_id"] = inNet ? text(rec["vlan"], "vlan_id") : "";
  my["reverse_dns"] = rec["rdns"];
  my["reserved"] = rec["reserved"];
  my["client_id"] = rec["client_id"];
  my["client_name"] = rec["client_name"];
  my["servers"] = rec["servers"];

  Json info = {{"country", ""},      {"region", ""},   {"city", ""},
               {"organization", ""}, {"hostname", ""}, {"timezone", ""}};
  // Stored ipinfo_data replaces the defaults as a whole. Failing that, geo_ entries for the
  // network's data centre fill it, the last match winning, with hostname taken from the reverse
  // DNS name.
  if (extra && extra->contains("ipinfo_data")) {
    info = (*extra)["ipinfo_data"];
  } else if (inNet) {
    std::string dc = text(rec["network"], "dc");
    for (const auto& g : geo_) {
      if (text(g, "dc") != dc) continue;
      info = {{"country", text(g, "country")},
              {"region", text(g, "region")},
              {"city", text(g, "city")},
              {"organization", text(g, "organization")},
              {"hostname", rec["rdns"].get<std::string>()},
              {"timezone", text(g, "timezone")}};
    }
  }
  Json r = Json::object();
  r["mycvn_data"] = my;
  r["ipinfo_data"] = info;
  r["notes"] = extra ? extra->value("notes", Json::array()) : Json::array();
  return r;
}

Reply Sandbox::ipGetInfo(const Params& p) {
  std::string address = p.get("ip_addr");
  std::vector<uint8_t> bytes;
  // Unparseable text gives 400, and an address that parses but is unknown gives 404. ipInfo, by
  // contrast, answers any parseable address, with an empty status.
  if (!parseAddress(address, bytes)) return refusal(400, "Invalid IP address: " + address);
  bool known = false;
  Json rec = ipRecord(address, known);
  if (!known) return refusal(404, "IP address not found in the database");
  return success(rec);
}

Reply Sandbox::ipInfo(const Params& p) {
  std::string address = p.get("ip_addr");
  std::vector<uint8_t> bytes;
  if (!parseAddress(address, bytes)) return refusal(400, "Invalid IP address: " + address);
  return success(infoRecord(address));
}

Reply Sandbox::ipAddNote(const Params& p) {
  std::string address = p.get("ip_addr");
  std::string note = p.get("note");
  std::vector<uint8_t> bytes;
  if (!parseAddress(address, bytes)) return refusal(400, "Invalid IP address: " + address);
  // A note of only spaces, tabs or line breaks is refused, and so is an empty one.
  if (note.find_first_not_of(" \t\r\n") == std::string::npos) {
    return refusal(400, "A note text is required");
  }
  Json* entry = nullptr;
  // The note goes to the last entry with the same address. If there is none, a new entry is
  // appended and taken from back(), after the push.
  for (auto& e : ips_) {
    if (sameAddress(text(e, "ip_addr"), bytes)) entry = &e;
  }
  if (!entry) {
    ips_.push_back({{"ip_addr", address}, {"notes", Json::array()}});
    entry = &ips_.back();
  }
  // An entry whose notes are missing or not an array is reset to an empty array before appending.
  if (!entry->contains("notes") || !(*entry)["notes"].is_array()) (*entry)["notes"] = Json::array();
  // One clock reading fills both date fields, so a new note's date_added and date_updated are
  // equal. Ids come from nextNote_ and increase with each note.
  std::string now = nowText();
  (*entry)["notes"].push_back({{"id", std::to_string(nextNote_++)},
                               {"ip_addr_bin", hex(bytes)},
                               {"note", note},
                               {"created_by", "api:" + text(apiInfo_, "client_id")},
                               {"date_added", now},
                               {"date_updated", now}});
  // The reply is the full info record, rebuilt after the note has been added.
  return success(infoRecord(address));
}

Reply Sandbox::getNetwork(const Params& p) {
  std::string address = p.get("network_addr");
  std::string prefix = p.get("prefix");
  std::vector<uint8_t> bytes;
  // The address is matched by bytes, but the prefix by exact text, so "24" and "024" name
  // different networks.
  if (!parseAddress(address, bytes) || prefix.empty()) return refusal(404, "Network not found");
  for (const auto& v : vlans_) {
    for (const auto& n : v.value("networks", Json::array())) {
      if (!sameAddress(text(n, "network_addr"), bytes) || text(n, "prefix") != prefix) continue;
      Json data = Json::array();
      // An empty array is returned when the network exists but has no allocations.
      for (const auto& a : allocations_) {
        if (text(a, "network_id") == text(n, "id")) data.push_back(a);
      }
      return success(data);
    }
  }
  return refusal(404, "Network not found");
}

Reply Sandbox::getVlan(const Params& p) {
  std::string id = p.get("vlan_id");
  for (const auto& v : vlans_) {
    // A VLAN matches on exact vlan_id or on code ignoring case; the first match is returned,
    // copied without client_name.
    if (!id.empty() && (text(v, "vlan_id") == id || lower(text(v, "code")) == lower(id))) {
      Json out = v;
      out.erase("client_name");
      return success(out);
    }
  }
  return refusal(404, "VLAN not found");
}

// The parameters are ignored, so every VLAN is listed.
Reply Sandbox::listVlans(const Params&) {
  Json data = Json::array();
  for (const auto& v : vlans_) {
    data.push_back(pick(v, {"id", "vlan_id", "client_id", "public", "allow_provision", "os",
                            "label", "code", "display_order", "client_name"}));
  }
  return successData(data);
}

}  // namespace cvn::sandbox
