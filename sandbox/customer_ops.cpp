// Operations of the customer flavour (/1.1): key information, container stacks, DNS, the
// domain registry, server state changes and their jobs. Callers hold mutex_.
#include <algorithm>
#include <random>

#include "sandbox.h"

namespace cvn::sandbox {

namespace {

// Serves the customer flavour's read calls and server state changes from the in-memory fixtures,
// answering each with success, successData or a refusal carrying an HTTP-like status. Most calls
// take the acting client from client_id and fall back to the key's own account in apiInfo_, which
// then passes ownership checks. changeState validates a request and only records a Job under a
// fresh id. Each getJob call then advances that job by one scripted step through jobStep. On the
// first step that reports Completed, applyJob writes the server record and refreshes its cached
// list entry.
bool isVirtual(const std::string& type) {
  return type == "VPS" || type == "High Performance Virtual Server";
}

// Accepts 3 to 253 ASCII letters, digits, hyphens and dots with at least one dot, no leading dot
// or hyphen, no trailing dot and no empty label; "a.b" passes while "-a.b" and "a..b" fail.
bool validDomain(const std::string& d) {
  if (d.size() < 3 || d.size() > 253 || d.find('.') == std::string::npos) return false;
  if (d.front() == '.' || d.front() == '-' || d.back() == '.' ||
      d.find("..") != std::string::npos) {
    return false;
  }
  return std::all_of(d.begin(), d.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
}

// Returns 0 for anything that is not 1 to 15 plain digits, so stol never sees bad input; such ids
// sort before every positive id.
long idNumber(const std::string& s) {
  if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stol(s);
}

// The search resumes just past the inserted text, so a replacement that itself contains from is
// not expanded again.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

}  // namespace

// An empty client_id or the key's own id returns the stored info unchanged. Any other id must be a
// loaded client, and gets the same info with client_id swapped and contact_id set to that client's
// first contact, or empty when it has none.
Reply Sandbox::apiGetInfo(const Params& p) {
  std::string id = p.get("client_id");
  if (id.empty() || id == text(apiInfo_, "client_id")) return success(apiInfo_);
  if (!findClient(id)) return refusal(403, "Access denied for client_id " + id);
  Json r = apiInfo_;
  r["client_id"] = id;
  r["contact_id"] = "";
  for (const auto& c : contacts_) {
    if (text(c, "client_id") == id) {
      r["contact_id"] = text(c, "contact_id");
      break;
    }
  }
  return success(r);
}

// client_id must be digits only; empty or "0" lists the stacks of every client. The server_name
// filter is an exact match and combines with the client filter.
Reply Sandbox::listStacks(const Params& p) {
  std::string id = p.get("client_id");
  std::string server = p.get("filters[server_name]");
  if (!id.empty() && id.find_first_not_of("0123456789") != std::string::npos) {
    return refusal(400, "Invalid client_id: " + id);
  }
  bool all = id.empty() || id == "0";
  Json data = Json::array();
  for (const auto& s : stacks_) {
    if (!all && text(s, "client_id") != id) continue;
    if (!server.empty() && text(s, "server_name") != server) continue;
    data.push_back(s);
  }
  return successData(data);
}

namespace {

// The customer flavour acts for the assumed client, or for the key's own account.
std::string actingClient(const Params& p, const Json& apiInfo) {
  std::string id = p.get("client_id");
  return id.empty() ? text(apiInfo, "client_id") : id;
}

}  // namespace

// Any client other than the key's own account must exist in clients_. Zones match on account
// exactly and are cut down to four fields, with account reported as client_id.
Reply Sandbox::dnsListDomains(const Params& p) {
  std::string id = actingClient(p, apiInfo_);
  if (id != text(apiInfo_, "client_id") && !findClient(id)) {
    return refusal(403, "Access denied for client_id " + id);
  }
  Json data = Json::array();
  for (const auto& z : zones_) {
    if (text(z, "account") != id) continue;
    data.push_back({{"name", text(z, "name")},
                    {"client_id", text(z, "account")},
                    {"pending", text(z, "pending")},
                    {"template_id", text(z, "template_id")}});
  }
  return successData(data);
}

// Domain matching ignores case for both zones and records; when several zones share a name the
// loop keeps the last one in zones_.
Reply Sandbox::dnsListRecords(const Params& p) {
  std::string id = actingClient(p, apiInfo_);
  std::string domain = lower(p.get("domain"));
  if (domain.empty()) return refusal(400, "Parameter domain is required");
  const Json* zone = nullptr;
  for (const auto& z : zones_) {
    if (lower(text(z, "name")) == domain) zone = &z;
  }
  // The key's own account is staff and may read every zone.
  if (!zone || (id != text(apiInfo_, "client_id") && text(*zone, "account") != id)) {
    return refusal(404, "Domain not found");
  }
  Json data = Json::array();
  for (const auto& r : records_) {
    if (lower(text(r, "zone")) != domain) continue;
    // Each record is copied and its internal zone key dropped before it is returned.
    Json out = r;
    out.erase("zone");
    data.push_back(std::move(out));
  }
  return success(data);
}

// No check against clients_ here, so an unknown client gets an empty list rather than a refusal.
Reply Sandbox::dnsListTemplates(const Params& p) {
  std::string id = actingClient(p, apiInfo_);
  Json data = Json::array();
  for (const auto& t : templates_) {
    if (text(t, "client_id") == id) data.push_back(t);
  }
  return success(data);
}

// Sorts the client's domains by filters[sort_by]: domain_id compares numerically via idNumber, the
// two date fields compare as plain strings, and any other value sorts by domain name.
Reply Sandbox::srsListDomains(const Params& p) {
  std::string id = actingClient(p, apiInfo_);
  std::string sortBy = p.get("filters[sort_by]");
  std::vector<const Json*> found;
  for (const auto& d : domains_) {
    if (text(d, "client_id") == id) found.push_back(&d);
  }
  std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) {
    if (sortBy == "domain_id")
      return idNumber(text(*a, "domain_id")) < idNumber(text(*b, "domain_id"));
    if (sortBy == "dateregistered" || sortBy == "datebilleduntil") {
      return text(*a, sortBy.c_str()) < text(*b, sortBy.c_str());
    }
    return text(*a, "domain") < text(*b, "domain");
  });
  // Descending order reverses the stable ascending result, so entries with equal keys come out in
  // reverse fixture order.
  if (lower(p.get("filters[sort_dir]")) == "desc") std::reverse(found.begin(), found.end());
  Json data = Json::array();
  for (const Json* d : found) {
    Json out = Json::object();
    // Every entry carries exactly these nine keys; absent ones become empty strings through text.
    for (const char* k : {"domain_id", "domain", "state", "api", "dateregistered", "datemodified",
                          "datebilleduntil", "datecancelled", "datelocked"}) {
      out[k] = text(*d, k);
    }
    data.push_back(std::move(out));
  }
  return successData(data);
}

// Names compare case-insensitively, and a valid domain with no whois record is reported Available
// under its lower-cased name rather than refused.
Reply Sandbox::srsWhois(const Params& p) {
  std::string domain = p.get("domain");
  if (domain.empty()) return refusal(400, "Parameter domain is required");
  if (!validDomain(domain)) return refusal(400, "Invalid domain name: " + domain);
  for (const auto& w : whois_) {
    // Some registry back ends answer with lower-case keys; the fixtures keep one such record.
    std::string name = w.contains("DomainName") ? text(w, "DomainName") : text(w, "domainname");
    if (lower(name) == lower(domain)) return success(w);
  }
  Json r = Json::object();
  r["DomainName"] = lower(domain);
  r["Status"] = "Available";
  return success(r);
}

// Checks run in this order: the server exists, state is one of the five known values, the client
// may act on it, the server is virtual, and it is not locked. An empty client_id, "0", the key's
// own account or the owner all pass the client check.
Reply Sandbox::changeState(const Params& p) {
  static const std::vector<std::string> states = {"power_on", "power_off", "reboot", "rescue_on",
                                                  "rescue_off"};
  std::string name = p.get("name");
  std::string state = p.get("state");
  std::string client = p.get("client_id");
  Json* s = findServer(name);
  if (!s) return refusal(404, "Server Not Found");
  if (std::find(states.begin(), states.end(), state) == states.end()) {
    return refusal(400, "Invalid state: " + state);
  }
  std::string owner = text(*s, "client_id");
  if (!client.empty() && client != "0" && client != text(apiInfo_, "client_id") &&
      client != owner) {
    return refusal(403, "Server " + name + " does not belong to client " + client);
  }
  if (!isVirtual(text(*s, "type"))) {
    return refusal(400, "State changes are not supported for servers of type " + text(*s, "type"));
  }
  if (text(*s, "locked") == "1") return refusal(409, "Server " + name + " is locked");

  std::string current = text(*s, "state");
  bool rescue = text(*s, "rescue") == "1";
  // A request that would change nothing gets a 200 reply with an empty return and no job id, and
  // no job is created.
  auto nothingToDo = [](const std::string& msg) {
    Json env = Json::object();
    env["msg"] = msg;
    env["status"] = true;
    env["return"] = Json::object();
    return Reply{200, env.dump()};
  };
  if (state == "power_on" && current == "On") return nothingToDo("Server is already powered on");
  if (state == "power_off" && current == "Off") return nothingToDo("Server is already powered off");
  if (state == "rescue_off" && !rescue) return nothingToDo("Rescue mode is not enabled");
  if (state == "reboot" && current == "Off")
    return refusal(409, "Server " + name + " is powered off");

  // Only the job is recorded here; the server itself changes when getJob polls the job to its
  // Completed step.
  Job job;
  job.id = std::to_string(nextJob_++);
  job.server = text(*s, "name");
  job.state = state;
  // The server's parent_name fills {hypervisor} in the job's log lines.
  job.hypervisor = text(*s, "parent_name");
  jobs_[job.id] = job;
  Json ret = Json::object();
  ret["job_id"] = job.id;
  if (state == "rescue_on") {
    // The alphabet leaves out look-alike characters; sizeof minus one drops the terminating NUL,
    // so gen() % 56 picks only letters and digits.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // The seed counter advances each time, so consecutive rescue passwords differ, while runs
    // starting from the same seed repeat the same passwords.
    std::mt19937 gen(passwordSeed_++);
    std::string password;
    for (int i = 0; i < 12; ++i) password += alphabet[gen() % (sizeof alphabet - 1)];
    ret["password"] = password;
  }
  return success(ret);
}

// The script is the jobScripts_ entry for the job's state, else the "default" entry, else a single
// Completed step; an entry counts only if it is a non-empty array.
Json Sandbox::jobStep(Job& job) {
  static const Json finished = Json::array({Json{{"state", "Completed"}, {"logs", Json::array()}}});
  const Json* script = &finished;
  for (const char* key : {job.state.c_str(), "default"}) {
    auto it = jobScripts_.find(key);
    if (it != jobScripts_.end() && it->is_array() && !it->empty()) {
      script = &*it;
      break;
    }
  }
  // polls is 1 on the first call, so that call reads step 0 and any poll past the end repeats the
  // last step; a three-step script read over five polls gives steps 0, 1, 2, 2, 2.
  job.polls++;
  const Json& step = script->at(std::min(job.polls, script->size()) - 1);
  std::string state = text(step, "state");
  // applied stops the change being applied twice while later polls keep returning Completed;
  // completed stays empty until then.
  if (state == "Completed" && !job.applied) {
    job.applied = true;
    job.completedAt = nowText();
    applyJob(job);
  }
  Json logs = Json::array();
  // Each log line has its placeholders filled with the server, its hypervisor or "the host" when
  // there is none, and the job id, and is stamped with the time of this poll.
  for (const auto& line : step.value("logs", Json::array())) {
    std::string message = line.get<std::string>();
    message = replaceAll(message, "{server}", job.server);
    message =
        replaceAll(message, "{hypervisor}", job.hypervisor.empty() ? "the host" : job.hypervisor);
    message = replaceAll(message, "{job}", job.id);
    logs.push_back({{"date", nowText()}, {"level", "info"}, {"message", message}});
  }
  Json r = Json::object();
  r["state"] = state;
  r["completed"] = job.completedAt;
  r["logs"] = logs;
  return r;
}

// A server that can no longer be found is skipped. Reboot leaves the server On, and rescue_on or
// rescue_off only flip the rescue flag.
void Sandbox::applyJob(const Job& job) {
  Json* s = findServer(job.server);
  if (!s) return;
  if (job.state == "power_on" || job.state == "reboot") (*s)["state"] = "On";
  if (job.state == "power_off") (*s)["state"] = "Off";
  if (job.state == "rescue_on") (*s)["rescue"] = "1";
  if (job.state == "rescue_off") (*s)["rescue"] = "0";
  // Refreshes the cached list entry so server lists show the new state.
  updateListEntry(*s);
}

// Only the daemon type is accepted, and job_id must be one issued by changeState in this run; each
// call advances the job by one poll.
Reply Sandbox::getJob(const Params& p) {
  if (p.get("type") != "daemon") return refusal(400, "Invalid job type: " + p.get("type"));
  auto it = jobs_.find(p.get("job_id"));
  if (it == jobs_.end()) return refusal(404, "Job not found");
  return success(jobStep(it->second));
}

}  // namespace cvn::sandbox
