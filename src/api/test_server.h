#pragma once
// For tests: a real HTTP server on 127.0.0.1 (any free port) standing in for the provider's
// API, and a fixture that points an API context at it.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/session.h"
#include "api/state.h"
#include "config/config.h"
#include "output/sink.h"
#include "util/env.h"

namespace cvn::api::testing {

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer() {
    // One request per connection: an idle kept-alive connection would hold stop() for its
    // whole time-out.
    server_.set_keep_alive_max_count(1);
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req.target);
        auto it = handlers_.find(req.path);
        if (it != handlers_.end())
          h = it->second;
        else if (fallback_)
          h = fallback_;
      }
      if (h)
        h(req, res);
      else
        res.status = 404;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the listener runs would be lost, leaving it in accept() for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~TestServer() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void on(const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    handlers_[path] = std::move(handler);
  }
  // What answers the paths that have no handler of their own (404 without one).
  void fallback(Handler handler) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(handler);
  }
  // Paths without a handler of their own answer as `path` does.
  void fallbackTo(const std::string& path) {
    std::lock_guard lock(mu_);
    fallback_ = handlers_.at(path);
  }
  // A fixed reply.
  void reply(const std::string& path, std::string body, int status = 200) {
    on(path, [body = std::move(body), status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  // A sequence of replies; the last one repeats.
  void replies(const std::string& path, std::vector<std::string> bodies) {
    auto shared = std::make_shared<std::vector<std::string>>(std::move(bodies));
    auto next = std::make_shared<size_t>(0);
    on(path, [this, shared, next](const httplib::Request&, httplib::Response& res) {
      std::string body;
      {
        std::lock_guard lock(mu_);
        body = (*shared)[std::min(*next, shared->size() - 1)];
        ++*next;
      }
      res.set_content(body, "application/json");
    });
  }
  // A reply that never comes until release() (or the server goes).
  void hang(const std::string& path) {
    on(path, [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      releaseCv_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
      res.set_content("{}", "application/json");
    });
  }
  // Status and headers at once, then one byte of `body` every `pace`; the last byte never
  // comes until release() (or the server goes): a reply whose body stalls.
  void trickle(const std::string& path, std::string body, int status = 200,
               std::chrono::milliseconds pace = std::chrono::milliseconds(20)) {
    auto shared = std::make_shared<std::string>(std::move(body));
    on(path, [this, shared, status, pace](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content_provider(
          shared->size(), "application/json",
          [this, shared, pace](size_t offset, size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mu_);
            bool last = offset + 1 >= shared->size();
            // Pacing of the stand-in, not a wait for an event of the code under test.
            releaseCv_.wait_for(lock, last ? std::chrono::seconds(20) : pace,
                                [&] { return released_; });
            if (released_ || last) return false;
            lock.unlock();
            sink.write(shared->data() + offset, 1);
            return true;
          });
    });
  }
  // A JSON list that never ends, sent in chunks as fast as it is read.
  void endless(const std::string& path) {
    on(path, [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         static const std::string items = [] {
                                           std::string s;
                                           while (s.size() < 64 * 1024) s += "{\"id\":1},";
                                           return s;
                                         }();
                                         if (offset == 0 && !sink.write("[", 1)) return false;
                                         return sink.write(items.data(), items.size());
                                       });
    });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    releaseCv_.notify_all();
  }

  // Request targets (path and raw query) in arrival order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  void clearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable releaseCv_;
  bool released_ = false;
  std::map<std::string, Handler> handlers_;
  Handler fallback_;
  std::vector<std::string> requests_;
};

// A clock the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(1'000'000);
  State::Now now() const {
    auto p = ms;
    return [p] { return State::Clock::time_point(std::chrono::milliseconds(p->load())); };
  }
  void advance(std::chrono::milliseconds d) { *ms += d.count(); }
};

// An API context aimed at a TestServer: environment "test" with key "KEY", a fresh back-off
// state on a fake clock, and sinks that collect what the operator would see (the context's
// notices go to `log`, as the console routes them). `env` is the process environment for the
// code above api/ (the cache reads ENV from it). Members are declared so that the state (and
// its job followers) goes before the sinks and the server.
struct ApiFixture {
  TestServer server;
  util::MapEnvironment env{{{"ENV", "test"}}};
  config::Config config;
  output::StringSink log;
  output::StringSink out;
  FakeClock clock;
  std::unique_ptr<State> state = std::make_unique<State>(clock.now());
  Context context;

  ApiFixture() {
    config.Environments["test"] = {server.url(), "KEY"};
    context.config = &config;
    context.environment = "test";
    context.state = state.get();
    context.notice = [&log = log](std::string_view line) { log.write(std::string(line) + "\n"); };
    context.rateLimitPause = std::chrono::milliseconds(1);
    context.jobPollInterval = std::chrono::milliseconds(5);
  }
  ~ApiFixture() { state.reset(); }

  Client admin() const { return *GetSession(context, "admin"); }
  Client customer() const { return *GetSession(context, "api"); }
};

}  // namespace cvn::api::testing
