#include "api/http.h"

#include <curl/curl.h>

#include <cerrno>
#include <mutex>

namespace cvn::api::http {

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One multi handle (which keeps the connection cache) and one easy handle per thread.
struct Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Handles() {
    globalInit();
    multi = curl_multi_init();
    easy = curl_easy_init();
  }
  ~Handles() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

Handles& threadHandles() {
  thread_local Handles handles;
  return handles;
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Host and port of the URL, for messages.
std::string hostPort(CURL* easy, const std::string& url) {
  char* ip = nullptr;
  long port = 0;
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
  if (ip && *ip && port > 0) {
    std::string host = ip;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(port);
  }
  std::string out;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* p = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) out = host;
    if (curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK)
      out += ":" + std::string(p);
    curl_free(host);
    curl_free(p);
  }
  curl_url_cleanup(u);
  return out;
}

std::string hostOf(const std::string& url) {
  std::string out;
  CURLU* u = curl_url();
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    out = host;
  curl_free(host);
  curl_url_cleanup(u);
  return out;
}

std::string reasonFor(CURL* easy, CURLcode code, long osErrno, const std::string& url,
                      const char* errorBuffer) {
  switch (classify(code, osErrno)) {
    case Outcome::Timeout:
      return "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
    case Outcome::Unreachable:
      return "dial tcp " + hostPort(easy, url) + ": connect: network is unreachable";
    case Outcome::Interrupted:
      return "interrupted";
    default:
      break;
  }
  if (code == CURLE_COULDNT_CONNECT && osErrno == ECONNREFUSED)
    return "dial tcp " + hostPort(easy, url) + ": connect: connection refused";
  if (code == CURLE_COULDNT_CONNECT && osErrno == EHOSTUNREACH)
    return "dial tcp " + hostPort(easy, url) + ": connect: no route to host";
  if (code == CURLE_COULDNT_RESOLVE_HOST)
    return "dial tcp: lookup " + hostOf(url) + ": no such host";
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return "unsupported protocol scheme";
  if (errorBuffer && *errorBuffer) return errorBuffer;
  return curl_easy_strerror(code);
}

}  // namespace

Outcome classify(int curlCode, long osErrno) {
  switch (curlCode) {
    case CURLE_OK:
      return Outcome::Reply;
    case CURLE_OPERATION_TIMEDOUT:
      return Outcome::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return Outcome::Interrupted;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ENETUNREACH ? Outcome::Unreachable : Outcome::Failed;
    default:
      return Outcome::Failed;
  }
}

Response get(const std::string& url, std::chrono::milliseconds timeout,
             const util::InterruptFlag* interrupt, const std::string& userAgent) {
  Response r;
  if (interrupt && interrupt->raised()) {
    r.outcome = Outcome::Interrupted;
    r.reason = "interrupted";
    return r;
  }
  Handles& h = threadHandles();
  if (!h.multi || !h.easy) {
    r.reason = "cannot start an HTTP client";
    return r;
  }
  CURL* e = h.easy;
  // Options start afresh for every request; the connection cache and TLS sessions stay.
  curl_easy_reset(e);
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r.body);
  if (!userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());

  CURLcode code = CURLE_OK;
  bool aborted = false;
  if (curl_multi_add_handle(h.multi, e) != CURLM_OK) {
    code = curl_easy_perform(e);  // not expected; still honours the time limit
  } else {
    int running = 1;
    while (true) {
      if (curl_multi_perform(h.multi, &running) != CURLM_OK) break;
      if (running == 0) break;
      // Wake up at least every 50 ms to look at the interrupt flag.
      curl_multi_poll(h.multi, nullptr, 0, 50, nullptr);
      if (interrupt && interrupt->raised()) {
        aborted = true;
        break;
      }
    }
    int queued = 0;
    code = CURLE_RECV_ERROR;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) code = msg->data.result;
    }
    curl_multi_remove_handle(h.multi, e);
  }
  if (aborted) {
    r.outcome = Outcome::Interrupted;
    r.reason = "interrupted";
    r.body.clear();
    return r;
  }
  long osErrno = 0;
  curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
  r.outcome = classify(code, osErrno);
  if (r.outcome != Outcome::Reply) {
    r.reason = reasonFor(e, code, osErrno, url, errorBuffer);
    if (r.status == 0) r.body.clear();
  }
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  return r;
}

}  // namespace cvn::api::http
