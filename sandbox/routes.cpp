// Request dispatch: fault injection, the API key, the two API flavours, the version endpoint
// and the sandbox's own control paths.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "sandbox.h"

namespace cvn::sandbox {

namespace {

// Message carried by the 429 refusals that --rate-limit produces.
const char* kRateLimitMessage = "You have exceeded the number of requests per second for this key";
// Upper bound on stored request-log entries. Later requests are still printed with --log-requests,
// but are not stored until the log is cleared.
const size_t kRequestLogLimit = 200000;
// Past the console's 64 MiB reply cap by 1 MiB.
const size_t kHugeBodyBytes = (size_t{64} << 20) + (size_t{1} << 20);

// A path of either API flavour.
bool isApiPath(const std::string& path) {
  // These two prefixes alone count as API paths. That decides rate limiting, what "*" covers, and
  // whether an unrouted path gets a JSON 404 or goes to versionCall.
  return path.rfind("/Admin/", 0) == 0 || path.rfind("/1.1/", 0) == 0;
}

// Keeps empty fields: "/version/a" gives "", "version", "a", a trailing separator adds a final
// empty part, and an empty string yields one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    // When pos is npos, pos - start still covers the rest of the string, because substr clamps the
    // length.
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

// Matches by suffix, so a download name under an API prefix is sent to versionCall instead of
// being treated as an operation.
bool isDownload(const std::string& path) {
  return path.ends_with("/console") || path.ends_with("/console.sha256") ||
         path.ends_with("/console.sig");
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Wraps ret in the success envelope {"msg":"Success","status":true,"return":ret} and serialises
// it.
std::string okReply(const Json& ret) {
  Json env = Json::object();
  env["msg"] = "Success";
  env["status"] = true;
  env["return"] = ret;
  return env.dump();
}

// Reports the array's size as both the total and the current count, describing a single page that
// holds every item.
std::string okData(const Json& data) {
  Json ret = Json::object();
  ret["total_items"] = data.size();
  ret["current_items"] = data.size();
  ret["data"] = data;
  return okReply(ret);
}

Reply success(const Json& ret) {
  return Reply{200, okReply(ret)};
}
Reply successData(const Json& data) {
  return Reply{200, okData(data)};
}

// Failure envelope with status false and no return member, sent with the given HTTP status.
Reply refusal(int status, const std::string& message) {
  Json env = Json::object();
  env["msg"] = message;
  env["status"] = false;
  return Reply{status, env.dump()};
}

// The two tables map the operation part of a path (what follows "/Admin/1.0/" or "/1.1/") to a
// member handler. One operation name may appear in both, as the stack listing does.
Sandbox::Sandbox(Options options) : options_(std::move(options)) {
  adminOps_ = {
      {"account/client/get.json", &Sandbox::getClient},
      {"account/client/list_clients.json", &Sandbox::listClients},
      {"account/contact/list_client_contacts.json", &Sandbox::listClientContacts},
      {"account/contact/get_contact.json", &Sandbox::getContact},
      {"server/get_server.json", &Sandbox::getServer},
      {"server/list_servers.json", &Sandbox::listServers},
      {"server/list_volume_groups.json", &Sandbox::listVolumeGroups},
      {"tag/find_tags.json", &Sandbox::findTags},
      {"dns/list_zones.json", &Sandbox::listZones},
      {"domain/list_domains.json", &Sandbox::listRegistryDomains},
      {"ip/get_info.json", &Sandbox::ipGetInfo},
      {"ip/info.json", &Sandbox::ipInfo},
      {"ip/add_note.json", &Sandbox::ipAddNote},
      {"ip/get_network.json", &Sandbox::getNetwork},
      {"ip/get_vlan.json", &Sandbox::getVlan},
      {"ip/list_vlans.json", &Sandbox::listVlans},
      // The container view lists stacks through the admin flavour as well.
      {"cloud/stack/list_all.json", &Sandbox::listStacks},
  };
  customerOps_ = {
      {"api/get_info.json", &Sandbox::apiGetInfo},
      {"cloud/stack/list_all.json", &Sandbox::listStacks},
      {"dns/list_domains.json", &Sandbox::dnsListDomains},
      {"dns/list_records.json", &Sandbox::dnsListRecords},
      {"dns/domain_templates/list_templates.json", &Sandbox::dnsListTemplates},
      {"srs/list_domains.json", &Sandbox::srsListDomains},
      {"srs/whois.json", &Sandbox::srsWhois},
      {"server/change_state.json", &Sandbox::changeState},
      {"job/get.json", &Sandbox::getJob},
  };
}

// Sets the flag under stopMutex_ and wakes every thread blocked in waitUntilStopping. Nothing here
// clears the flag, so every later wait returns at once.
void Sandbox::shutdown() {
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
}

// Sleeps up to ms milliseconds, or until shutdown when ms is negative, and returns whether
// shutdown has happened. With ms 0 it only reads the flag, and a shutdown cuts a latency delay
// short.
bool Sandbox::waitUntilStopping(int ms) {
  std::unique_lock<std::mutex> lock(stopMutex_);
  if (ms < 0) {
    stopCv_.wait(lock, [this] { return stopping_; });
  } else {
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  }
  return stopping_;
}

// A pattern starting with "/" names a whole URL path; otherwise it names an operation (or
// any trailing part of a path) in every flavour, e.g. "server/get_server.json".
// "*" names every API path (both flavours, not the version endpoint's downloads).
bool Sandbox::matchesPath(const std::string& pattern, const std::string& path) const {
  // For example, "server/get_server.json" matches "/Admin/1.0/server/get_server.json" and
  // "/1.1/server/get_server.json". It does not match "/x/myserver/get_server.json", because the
  // character before the suffix must be '/'.
  if (pattern.empty()) return false;
  if (pattern == "*") {
    return isApiPath(path) && !isDownload(path);
  }
  if (pattern[0] == '/') return pattern == path;
  return path.size() > pattern.size() &&
         path.compare(path.size() - pattern.size(), pattern.size(), pattern) == 0 &&
         path[path.size() - pattern.size() - 1] == '/';
}

bool Sandbox::matchesAny(const std::set<std::string>& patterns, const std::string& path) const {
  for (const auto& p : patterns) {
    if (matchesPath(p, path)) return true;
  }
  return false;
}

// Faults are tried in a fixed order, and the first that applies decides the reply: hang, then a
// method other than GET or HEAD, then the rate limit, then --fail-path, then the malformed body.
// Only when none applies does route run. Body-shaping faults are added afterwards to whatever
// reply was chosen, so a 429 can also be truncated.
void Sandbox::handle(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  // A spared path meets no fault; the control paths never do.
  bool control = path.rfind("/_sandbox/", 0) == 0;
  bool spared = control || matchesAny(options_.sparePaths, path);
  Reply reply;
  bool isApi = false;
  bool faulted = false;

  // Latency also delays spared paths, but never control paths.
  if (!control && options_.latencyMs > 0) waitUntilStopping(options_.latencyMs);
  // The worker is held until shutdown and then answers 503. The 64-thread pool set up in main
  // bounds how many requests can be held at once.
  if (!spared && matchesAny(options_.hangPaths, path)) {
    waitUntilStopping(-1);
    reply = refusal(503, "Service shutting down");
    faulted = true;
  }
  // Checked even for spared and control paths, so any path refuses other methods.
  if (!faulted && req.method != "GET" && req.method != "HEAD") {
    reply = refusal(405, "Method not allowed: " + req.method);
    faulted = true;
  }
  isApi = isApiPath(path);
  // fetch_add returns the old count. With --rate-limit 3, the first three unspared API requests
  // see 0, 1 and 2 and get 429, and the fourth gets through. The counter only advances for
  // requests that reach this test.
  if (!faulted && !spared && isApi && options_.rateLimit > 0 &&
      rateLimited_.fetch_add(1) < options_.rateLimit) {
    reply = refusal(429, kRateLimitMessage);
    faulted = true;
  }
  if (!faulted && !spared) {
    // The first pattern matched, in the container's iteration order, sets the status.
    for (const auto& [p, status] : options_.failPaths) {
      if (matchesPath(p, path)) {
        reply = refusal(status, "Simulated failure (HTTP " + std::to_string(status) + ")");
        faulted = true;
        break;
      }
    }
  }
  if (!faulted && !spared && matchesAny(options_.malformedPaths, path)) {
    // A 200 reply whose JSON stops in the middle of an object, so a client's parser fails instead
    // of reading an error.
    reply = Reply{200, R"({"msg":"Success","status":true,"return":{"data":[{"id":"1","name":)"};
    faulted = true;
  }
  if (!faulted) reply = route(req, path, isApi);
  // The flags are set even when a fault already chose the reply. When several apply, huge or
  // hugeChunked wins over truncation, and truncation wins over the stall.
  if (!spared) {
    if (matchesAny(options_.stallBodyPaths, path)) reply.stallBody = true;
    if (matchesAny(options_.truncatedPaths, path)) reply.dropConnection = true;
    if (matchesAny(options_.hugePaths, path)) reply.huge = true;
    if (matchesAny(options_.hugeChunkedPaths, path)) reply.hugeChunked = true;
  }

  res.status = reply.status;
  if (reply.huge || reply.hugeChunked) {
    // A success envelope whose text runs on past the cap: its start, then spaces in pieces
    // until the declared length (or, chunked, past 64 MiB); a reader that gives up ends it.
    res.status = 200;
    auto head = std::make_shared<std::string>(R"({"msg":"Success","status":true,"return":")");
    auto piece = std::make_shared<std::string>(size_t{1} << 20, ' ');
    const size_t length = kHugeBodyBytes;
    // Each call writes from offset onward: the unsent tail of head while offset is inside it, then
    // 1 MiB pieces of spaces, the last piece cut to end exactly at length. It returns false at the
    // end or after shutdown.
    auto provide = [this, head, piece, length](size_t offset, httplib::DataSink& sink) {
      if (offset >= length || waitUntilStopping(0)) return false;
      if (offset < head->size()) return sink.write(head->data() + offset, head->size() - offset);
      return sink.write(piece->data(), std::min(piece->size(), length - offset));
    };
    if (reply.huge) {
      // The declared length is 68157440 bytes (65 MiB), 1 MiB over the cap.
      res.set_content_provider(length, reply.contentType,
                               [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                 return provide(offset, sink);
                               });
    } else {
      res.set_chunked_content_provider(reply.contentType,
                                       [provide, length](size_t offset, httplib::DataSink& sink) {
                                         // The chunked body runs to the same 65 MiB, then ends
                                         // with the terminating chunk.
                                         if (offset < length) return provide(offset, sink);
                                         sink.done();
                                         return true;
                                       });
    }
  } else if (reply.dropConnection) {
    auto body = std::make_shared<std::string>(std::move(reply.body));
    // Declares the full length but sends only the first half (50 of 100 bytes, say), then returns
    // false, so the connection closes with the body incomplete.
    res.set_content_provider(body->size(), reply.contentType,
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) sink.write(body->data(), body->size() / 2);
                               return false;
                             });
  } else if (reply.stallBody && !reply.body.empty()) {
    // Only a non-empty body can stall; an empty one falls through to a plain reply.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    res.set_content_provider(body->size(), reply.contentType,
                             [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                               // Shutdown ends the trickle; the last byte never comes.
                               if (offset + 1 >= body->size()) {
                                 waitUntilStopping(-1);
                                 return false;
                               }
                               // Each byte is preceded by a 500 ms wait. A 10-byte body sends
                               // bytes 0 to 8 over about 4.5 s, then holds the last byte until
                               // shutdown.
                               if (waitUntilStopping(500)) return false;
                               sink.write(body->data() + offset, 1);
                               return true;
                             });
  } else {
    res.set_content(reply.body, reply.contentType);
  }
  // Control paths are not logged, so querying /_sandbox/requests never adds entries of its own.
  if (!control) recordRequest(req, reply.status);
}

// The query is taken raw from the target after '?', without decoding. The size check and the
// append happen under mutex_, which the handlers also hold.
void Sandbox::recordRequest(const httplib::Request& req, int status) {
  std::string query;
  if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
  if (options_.logRequests) {
    std::fprintf(stderr, "%s %s%s%s -> %d\n", req.method.c_str(), req.path.c_str(),
                 query.empty() ? "" : "?", query.c_str(), status);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Once the log is full, new entries are dropped; old ones are kept.
  if (requestLog_.size() >= kRequestLogLimit) return;
  Json entry = Json::object();
  entry["method"] = req.method;
  entry["path"] = req.path;
  entry["query"] = query;
  entry["status"] = status;
  entry["agent"] = req.get_header_value("User-Agent");
  requestLog_.push_back(std::move(entry));
}

// Paths under "/Admin/1.0/" and "/1.1/" are API calls that need a key. Any other API path that is
// not a download gets a JSON 404, and every remaining path goes to versionCall.
Reply Sandbox::route(const httplib::Request& req, const std::string& path, bool& isApi) {
  Params params(req.params);
  if (path.rfind("/_sandbox/", 0) == 0) return controlCall(path, params);

  std::string flavour;
  std::string op;
  if (path.rfind("/Admin/1.0/", 0) == 0) {
    flavour = "admin";
    // 11 and 5 are the lengths of the two prefixes, so op is the rest, e.g.
    // "server/get_server.json".
    op = path.substr(11);
  } else if (path.rfind("/1.1/", 0) == 0 && !isDownload(path)) {
    flavour = "customer";
    op = path.substr(5);
  }
  if (flavour.empty()) {
    if (!isApi || isDownload(path)) return versionCall(path);
    return refusal(404, "Unknown API method: " + path);
  }
  std::string key = params.get("apikey");
  // A missing key and a wrong key both get 401, with different messages.
  if (key.empty()) return refusal(401, "Authentication failed: API key required");
  if (!acceptedKey(key)) return refusal(401, "Authentication failed: invalid API key");
  return apiCall(flavour, op, params);
}

// Accepts the configured key or any key issued through the reseller control path. The reseller map
// is read under mutex_ because resellerCall may add to it at the same time.
bool Sandbox::acceptedKey(const std::string& key) {
  if (key == options_.apiKey) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, k] : resellers_) {
    if (k == key) return true;
  }
  return false;
}

// "?action=create": a new reseller with a key of 32 hex digits; "?action=modify&reseller=ID":
// succeeds for a known reseller.
Reply Sandbox::resellerCall(const Params& params) {
  // The generator is seeded from the reseller counter and the map size, not from a random source.
  // The reply is a bare object without the API envelope.
  std::lock_guard<std::mutex> lock(mutex_);
  Json r = Json::object();
  if (params.get("action") == "create") {
    std::string id = std::to_string(nextReseller_++);
    std::mt19937_64 gen(nextReseller_ * 7919 + resellers_.size());
    char key[33];
    // Two 64-bit draws, each printed as 16 zero-padded hex digits, fill the 32 characters plus the
    // terminator.
    std::snprintf(key, sizeof key, "%016llx%016llx", static_cast<unsigned long long>(gen()),
                  static_cast<unsigned long long>(gen()));
    resellers_[id] = key;
    r["reseller_id"] = id;
    r["key"] = key;
    return Reply{200, r.dump()};
  }
  // Modify only checks that the reseller exists; it changes nothing.
  if (params.get("action") == "modify" && resellers_.count(params.get("reseller"))) {
    r["reseller_id"] = params.get("reseller");
    return Reply{200, r.dump()};
  }
  return Reply{404, R"({"msg":"Unknown reseller","status":false})"};
}

Reply Sandbox::apiCall(const std::string& flavour, const std::string& op, const Params& params) {
  // An operation missing from the chosen table gets 404 before the lock is taken. The handler then
  // runs under mutex_, so handlers run one at a time and must not lock mutex_ themselves.
  const auto& table = flavour == "admin" ? adminOps_ : customerOps_;
  auto it = table.find(op);
  if (it == table.end()) return refusal(404, "Unknown API method: " + op);
  std::lock_guard<std::mutex> lock(mutex_);
  return (this->*(it->second))(params);
}

Reply Sandbox::versionCall(const std::string& path) {
  // For example, "/version/2.8/12345/host/check.json" splits into six parts, the first empty, and
  // reports the published version whatever the installed one is.
  auto parts = split(path, '/');
  // "/version/<installed>/<unix time>/<host name>/check.json"
  if (parts.size() == 6 && parts[0].empty() && parts[1] == "version" && parts[5] == "check.json" &&
      !parts[2].empty() && allDigits(parts[3])) {
    Json r = Json::object();
    r["version"] = options_.publishedVersion;
    return Reply{200, r.dump()};
  }
  // "/<version>/<platform>/console", its checksum "console.sha256" ("<hex digest>  console")
  // and its signature "console.sig"
  bool published = parts.size() == 4 && parts[0].empty() && parts[1] == options_.publishedVersion &&
                   parts[2] == "linux";
  // With the default published version, "/2.9/linux/console" serves the download body; any other
  // version or platform falls through to the 404.
  if (published && parts[3] == "console") {
    return Reply{200, downloadBody_, "application/octet-stream"};
  }
  if (published && parts[3] == "console.sha256") {
    // Same layout as sha256sum output: the digest, two spaces, then the file name.
    return Reply{200, downloadDigest_ + "  console\n", "text/plain"};
  }
  // Its Ed25519 signature: 64 raw bytes, as `openssl pkeyutl -sign -rawin` writes them.
  if (published && parts[3] == "console.sig") {
    return Reply{200, downloadSignature_, "application/octet-stream"};
  }
  // A plain-text 404, unlike the JSON refusals of the API paths.
  return Reply{404, "404 page not found\n", "text/plain"};
}

Reply Sandbox::controlCall(const std::string& path, const Params& params) {
  if (path == "/_sandbox/health") return Reply{200, R"({"status":"ok"})"};
  if (path == "/_sandbox/requests") {
    // The path filter is a substring match; an empty filter keeps every entry.
    std::string filter = params.get("path");
    std::lock_guard<std::mutex> lock(mutex_);
    Json list = Json::array();
    for (const auto& e : requestLog_) {
      if (filter.empty() || e["path"].get<std::string>().find(filter) != std::string::npos) {
        list.push_back(e);
      }
    }
    Json r = Json::object();
    r["count"] = list.size();
    r["requests"] = std::move(list);
    // clear=1 empties the whole log after the reply is built, including entries the filter left
    // out.
    if (params.get("clear") == "1") requestLog_.clear();
    return Reply{200, r.dump()};
  }
  if (path == "/_sandbox/resellers") return resellerCall(params);
  return Reply{404, R"({"msg":"Unknown sandbox path","status":false})"};
}

}  // namespace cvn::sandbox
