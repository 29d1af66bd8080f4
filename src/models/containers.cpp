/*
 * Gathers one server's stacks and their containers for the container views. fetchStacks is the
 * single source of stacks: it asks the cache store or the admin API in the order cacheFirst picks,
 * falling back to the store when the API fails. Get, GetDetail, Collect, List and Counts all start
 * from it. Collect reads each stack's compose document through docker::New, stamps every container
 * with its stack, copies in live state matched by container name, filters by type and sorts with
 * sortByType. The candidate functions build completion words from a list of stacks that the caller
 * has already fetched.
 */
#include "models/containers.h"

#include <algorithm>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "models/cache_errors.h"
#include "util/strings.h"

namespace cvn::models::server {

namespace {

// Copies live fields onto the container from the first live entry whose Name equals its
// ContainerName. A container with no such entry, or a stack with no live list, keeps its defaults:
// an empty ContainerID and Backups false.
void mergeLiveState(docker::Container& c, const Stack& stack) {
  if (!stack.Containers) return;
  for (const auto& live : *stack.Containers) {
    if (live.Name != c.ContainerName) continue;
    c.ContainerID = live.ContainerID;
    c.State = live.State;
    c.Size = live.Size;
    c.SSLEnabled = live.SSLEnabled;
    c.Backups = live.Backups;
    c.Monitored = live.Monitored;
    return;
  }
}

// Spaces a word carries as U+00A0, as client names do.
constexpr int kMostSpaces = 100;

// Keeps every non-empty string `offer` yields for a stack that contains `typed` as a
// case-sensitive substring. An empty `typed` matches every one, and empty offers such as a missing
// label are dropped.
std::vector<std::string> candidates(const std::vector<Stack>& stacks, const std::string& typed,
                                    std::string (*offer)(const Stack&)) {
  constexpr size_t kMost = 100;
  std::vector<std::string> found;
  for (const auto& s : stacks) {
    std::string candidate = offer(s);
    if (!candidate.empty() && candidate.find(typed) != std::string::npos)
      found.push_back(candidate);
  }
  // Past 100 matches nothing is offered: 101 stacks all named "c" give an empty list, while 100
  // give all 100.
  if (found.size() > kMost) return {};
  return found;
}

}  // namespace

// Counts by exact raw type, so "WWW" or any other type falls into none of the four counters.
ContainerCounts countContainers(const std::vector<docker::Container>& containers) {
  ContainerCounts counts;
  for (const auto& c : containers) {
    std::string type = c.GetType(false);
    if (type == "www") ++counts.WWW;
    if (type == "infrastructure") ++counts.Infrastructure;
    if (type == "integrated") ++counts.Integrated;
    if (type == "service") ++counts.Service;
  }
  return counts;
}

// With no cache there is nothing stored, which makes every fallback below yield an empty list.
std::vector<Stack> Container::cached() {
  if (!context_->cache) return {};
  return found(*context_->out,
               context_->cache->containers().Get(context_->environment, ServerName));
}

// Returns early on an empty ServerName, so neither the store nor the API is consulted.
Result<std::vector<Stack>> Container::fetchStacks(bool cacheFirst) {
  // An empty name would be no filter at all: the API would list every client's stacks.
  if (ServerName.empty()) return std::vector<Stack>{};
  if (cacheFirst) {
    std::vector<Stack> stacks = cached();
    // An empty store is treated as a miss and falls through to the API.
    if (!stacks.empty()) return stacks;
  }
  // Starts as an error so that a missing admin session takes the same fallback path as a failed
  // request.
  Result<std::vector<Stack>> fresh = Error("no admin session");
  if (std::optional<api::Client> session = api::GetSession(context_->apiContext(), "admin")) {
    // The client id is passed as 0; the request carries only the server-name filter.
    fresh = api::customer::cloud::Cloud{*session}.ListAll(0, ServerName);
  }
  // On failure the store stands in. Only when it also holds nothing is the API's own error
  // returned, for example the refusal's "Access denied" text.
  if (!fresh) {
    std::vector<Stack> stacks = cached();
    if (stacks.empty()) return fresh.error();
    return stacks;
  }
  // A successful answer is written to the store even when it is empty, so an API reply of no
  // stacks empties what was stored for this server.
  if (context_->cache) {
    logStoreErrors(context_->log,
                   context_->cache->containers().Add(context_->environment, ServerID, *fresh));
  }
  return fresh;
}

// Every failure becomes an empty list, so callers cannot tell "no stacks" from "could not list".
std::vector<Stack> Container::listContainers(bool cacheFirst) {
  Result<std::vector<Stack>> stacks = fetchStacks(cacheFirst);
  if (!stacks) return {};
  return std::move(stacks).value();
}

namespace {

// The first stack whose name, or failing that whose label, is `name` (U+00A0 standing for a
// space of the label).
std::optional<Stack> findStack(const std::vector<Stack>& stacks, const std::string& name) {
  // All three passes run over the whole list, so an exact name anywhere beats a label match, and
  // an exact label beats the U+00A0 spelling.
  for (const Stack& s : stacks)
    if (s.Name == name) return s;
  for (const Stack& s : stacks)
    if (s.Label == name) return s;
  // Lets a label typed as one word, with U+00A0 for its spaces, match the stored label that has
  // plain spaces.
  const std::string spaced = util::nbspToSpaces(name);
  for (const Stack& s : stacks)
    if (s.Label == spaced) return s;
  return std::nullopt;
}

}  // namespace

// Passes false, so the API is asked first and the store is used only when the API fails.
std::optional<Stack> Container::Get(const std::string& name) {
  return findStack(listContainers(false), name);
}

Result<views::StackDetail> Container::GetDetail(const std::string& name) {
  Result<std::vector<Stack>> stacks = fetchStacks(false);
  if (!stacks) return stacks.error();
  views::StackDetail detail;
  detail.stack = findStack(*stacks, name);
  // A name that matches no stack is still a success, with `stack` left empty.
  if (!detail.stack) return detail;
  auto file = docker::New(detail.stack->Dockerfile);
  // A document that fails to parse leaves `services` empty and keeps the parser's message for the
  // view instead of failing the whole call.
  if (file) {
    detail.services = std::move(file->Services);
  } else {
    detail.parseError = file.error().text();
  }
  return detail;
}

Result<views::ContainerList> Container::Collect(const std::string& type, bool cacheFirst) {
  Result<std::vector<Stack>> stacks = fetchStacks(cacheFirst);
  if (!stacks) return stacks.error();
  // The server name and id are set even when no stack yields containers.
  views::ContainerList list{.serverName = ServerName, .serverID = ServerID};
  for (const Stack& stack : *stacks) {
    // A stack without a label shows its bare name; one with a label shows both, for example "Shop
    // (shop)".
    std::string display = stack.Label.empty() ? stack.Name : stack.Label + " (" + stack.Name + ")";
    auto file = docker::New(stack.Dockerfile);
    if (!file) {
      // An unreadable stack is recorded with the parser's message, in stack order, and the other
      // stacks are still gathered.
      list.unreadable.push_back({stack.Name, file.error().text()});
      continue;
    }
    // Taken by value so the stamping below changes a copy, not the parsed document.
    for (docker::Container c : file->Containers) {
      c.Stack = stack.Name;
      c.StackLabel = display;
      mergeLiveState(c, stack);
      // The filter compares the raw type exactly, so "WWW" does not select "www" containers.
      if (type == "all" || c.GetType(false) == type) list.containers.push_back(std::move(c));
    }
  }
  sortByType(list.containers);
  return list;
}

std::vector<docker::Container> Container::List(const std::string& type, bool cacheFirst) {
  Result<views::ContainerList> list = Collect(type, cacheFirst);
  if (!list) return {};
  // Drops the unreadable list and any error, giving only the containers that were read.
  return std::move(list->containers);
}

void sortByType(std::vector<docker::Container>& containers) {
  // stable_sort keeps the input order (stack order, then document order) among containers that
  // share a type.
  std::stable_sort(containers.begin(), containers.end(),
                   [](const docker::Container& a, const docker::Container& b) {
                     std::string ta = a.GetType(false), tb = b.GetType(false);
                     std::string la = util::toLower(ta), lb = util::toLower(tb);
                     // The lower-cased comparison groups "WWW" with "www"; the byte comparison
                     // then puts "WWW" first, because upper-case letters sort below lower-case
                     // ones.
                     if (la != lb) return la < lb;
                     return ta < tb;
                   });
}

// Uses the API first, so the counts reflect a fresh listing whenever the API answers.
ContainerCounts Container::Counts() {
  return countContainers(List("all", false));
}

std::vector<std::string> stackNameCandidates(const std::vector<Stack>& stacks,
                                             const std::string& typed) {
  return candidates(stacks, typed, [](const Stack& s) { return s.Name; });
}

std::vector<std::string> stackLabelCandidates(const std::vector<Stack>& stacks,
                                              const std::string& typed) {
  // Labels are offered with U+00A0 for their spaces, so a multi-word label completes as a single
  // word that findStack can match back.
  return candidates(stacks, typed,
                    [](const Stack& s) { return util::spacesToNbsp(s.Label, kMostSpaces); });
}

}  // namespace cvn::models::server
