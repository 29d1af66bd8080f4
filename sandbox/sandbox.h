#pragma once
// cvn-sandbox: a local stand-in for the Corvane provider's HTTP JSON API (admin flavour under
// /Admin/1.0, customer flavour under /1.1) and for the maker's version endpoint, serving
// fixture data with optional fault injection.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace cvn::sandbox {

using Json = nlohmann::ordered_json;

struct Options {
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string apiKey = "sandbox-key";
  std::string publishedVersion = "2.9";
  std::string dataDir;
  long servers = -1;  // -1: list the fixture servers; N >= 0: list N generated servers
  int latencyMs = 0;
  long rateLimit = 0;
  std::map<std::string, int> failPaths;  // path -> HTTP status
  std::set<std::string> malformedPaths;
  std::set<std::string> hangPaths;
  // Status and headers at once, then one byte of the body every 0.5 s; the last never comes.
  std::set<std::string> stallBodyPaths;
  // The route's own status and a declared length, then half the body and the connection closed.
  std::set<std::string> truncatedPaths;
  // Status 200 and a declared length over the console's 64 MiB reply cap, then the bytes.
  std::set<std::string> hugePaths;
  // Status 200 and a chunked body that really runs past 64 MiB.
  std::set<std::string> hugeChunkedPaths;
  // Paths no fault touches (rate limiting included), e.g. the start-up request of the key.
  std::set<std::string> sparePaths;
  std::map<long, int> failPages;  // page -> HTTP status (0: connection dropped mid-body)
  std::string downloadFile;
  bool wrongChecksum = false;   // publish a digest that does not match the download
  bool wrongSignature = false;  // publish a signature of other bytes
  // Where to write the public half of the key the sandbox signs its download with (base64 of
  // the 32 raw bytes, as CVN_UPDATE_PUBLIC_KEY takes it).
  std::string updateKeyFile;
  bool logRequests = false;
};

// Parses the command line; on failure returns false with a message in `error`.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
bool isLoopback(const std::string& host);
std::string usage();

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  bool dropConnection = false;  // announce the full length, send half, then close
  bool stallBody = false;       // announce the full length, trickle all but the last byte
  bool huge = false;            // announce more than 64 MiB and send it
  bool hugeChunked = false;     // send more than 64 MiB without a declared length
};

// Request parameters as decoded from the query string; the first value of a name wins.
class Params {
 public:
  explicit Params(const std::multimap<std::string, std::string>& values) : values_(values) {}
  std::string get(const std::string& name) const;
  bool has(const std::string& name) const { return values_.count(name) > 0; }

 private:
  const std::multimap<std::string, std::string>& values_;
};

// One row of the server list, rendered once so large lists page quickly.
struct ListEntry {
  long idNumber = 0;
  std::string id;
  std::string name;
  std::string label;
  std::string parent;
  std::string clientId;
  std::string json;
};

struct Job {
  std::string id;
  std::string server;
  std::string state;  // the requested state change
  std::string hypervisor;
  size_t polls = 0;
  bool applied = false;
  std::string completedAt;
};

class Sandbox {
 public:
  explicit Sandbox(Options options);

  // Reads the fixture files and builds the server list; false with a message on failure.
  bool load(std::string& error);
  void handle(const httplib::Request& req, httplib::Response& res);
  // Releases held requests and makes latency waits end early.
  void shutdown();
  size_t listSize() const { return list_.size(); }

 private:
  using Op = Reply (Sandbox::*)(const Params&);

  // routes.cpp
  Reply route(const httplib::Request& req, const std::string& path, bool& isApi);
  Reply apiCall(const std::string& flavour, const std::string& op, const Params& params);
  Reply versionCall(const std::string& path);
  Reply controlCall(const std::string& path, const Params& params);
  bool matchesPath(const std::string& pattern, const std::string& path) const;
  bool matchesAny(const std::set<std::string>& patterns, const std::string& path) const;
  void recordRequest(const httplib::Request& req, int status);
  bool waitUntilStopping(int ms);

  // fixtures.cpp
  bool loadFile(const std::string& name, Json& into, std::string& error);
  void buildServerList();
  Json generatedServer(long index) const;
  long generatedIndex(const std::string& nameOrId) const;
  std::string renderListEntry(const Json& server) const;
  Json* findServer(const std::string& nameOrId);
  Json* findClient(const std::string& id);
  std::string clientName(const std::string& id) const;
  void updateListEntry(const Json& server);

  // admin_ops.cpp
  Reply getClient(const Params& p);
  Reply listClients(const Params& p);
  Reply listClientContacts(const Params& p);
  Reply getContact(const Params& p);
  Reply getServer(const Params& p);
  Reply listServers(const Params& p);
  Reply listVolumeGroups(const Params& p);
  Reply findTags(const Params& p);
  Reply listZones(const Params& p);
  Reply listRegistryDomains(const Params& p);
  Reply ipGetInfo(const Params& p);
  Reply ipInfo(const Params& p);
  Reply ipAddNote(const Params& p);
  Reply getNetwork(const Params& p);
  Reply getVlan(const Params& p);
  Reply listVlans(const Params& p);
  Json ipRecord(const std::string& address, bool& known);
  Json infoRecord(const std::string& address);

  // customer_ops.cpp
  Reply apiGetInfo(const Params& p);
  Reply listStacks(const Params& p);
  Reply dnsListDomains(const Params& p);
  Reply dnsListRecords(const Params& p);
  Reply dnsListTemplates(const Params& p);
  Reply srsListDomains(const Params& p);
  Reply srsWhois(const Params& p);
  Reply changeState(const Params& p);
  Reply getJob(const Params& p);
  Json jobStep(Job& job);
  void applyJob(const Job& job);

  Options options_;
  std::map<std::string, Op> adminOps_;
  std::map<std::string, Op> customerOps_;

  // Everything below is guarded by mutex_; the fixture arrays are changed by state changes
  // and notes only.
  std::mutex mutex_;
  Json clients_, contacts_, tags_, servers_, volumeGroups_, stacks_, ips_, geo_, vlans_,
      allocations_, zones_, records_, templates_, domains_, whois_, apiInfo_, jobScripts_;
  std::unordered_map<std::string, size_t> serverByName_, serverById_;
  std::vector<ListEntry> list_;  // sorted by name
  std::unordered_map<std::string, size_t> listByName_;
  std::vector<std::string> generatedParents_;  // hypervisor names, round robin
  std::vector<std::string> generatedClients_;  // client ids, round robin
  std::map<std::string, Job> jobs_;
  uint64_t nextJob_ = 900001;
  uint64_t nextNote_ = 7001;
  uint32_t passwordSeed_ = 20240601;
  std::vector<Json> requestLog_;
  std::string downloadBody_;
  std::string downloadDigest_;  // as published beside the download
  // The download's Ed25519 signature (64 raw bytes), by a key made when the sandbox starts;
  // the key's public half in base64.
  std::string downloadSignature_;
  std::string updatePublicKey_;

 public:
  const std::string& updatePublicKey() const { return updatePublicKey_; }

 private:
  // Resellers created through /_sandbox/resellers (the demo's stand-in for an instance's
  // console): id to key. Their keys are accepted like the main one. Guarded by mutex_.
  std::map<std::string, std::string> resellers_;
  uint64_t nextReseller_ = 5001;
  Reply resellerCall(const Params& params);
  bool acceptedKey(const std::string& key);

  std::atomic<long> rateLimited_{0};
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
};

// Envelope forms of the provider's API.
std::string okReply(const Json& ret);
std::string okData(const Json& data);
Reply refusal(int status, const std::string& message);
Reply success(const Json& ret);
Reply successData(const Json& data);

// Helpers shared by the operation files.
std::string lower(std::string s);
bool containsNoCase(const std::string& haystack, const std::string& needle);
std::string nowText();
bool parseAddress(const std::string& text, std::vector<uint8_t>& bytes);
bool inNetwork(const std::vector<uint8_t>& address, const std::string& network, int prefix);
std::string text(const Json& object, const char* key);
std::string sha256Hex(const std::string& data);

}  // namespace cvn::sandbox
