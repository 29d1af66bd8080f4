// Text from outside carrying terminal control sequences, through every text view on a
// pseudo-terminal: nothing of it reaches the terminal raw, while script mode's JSON keeps
// every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "e2e/harness.h"
#include "output/colours.h"

namespace colours = cvn::output::colours;

namespace cvn::e2e {
namespace {

// A window title, the clipboard, a link, a cleared screen, a line overwritten by CR and
// backspace, a bidi override and NUL. (Bytes that are no UTF-8 cannot travel in the API's
// JSON; the unit tests of the filter cover them.)
const char kHostileBytes[] =
    "\033]0;PWNED\007\033]52;c;cGF5bG9hZA==\007\033[2J"
    "\033]8;;http://evil.example\033\\link\033]8;;\033\\"
    "ok\rOVER\b\b\xe2\x80\xae"
    "evil\0nul";
const std::string kHostile(kHostileBytes, sizeof kHostileBytes - 1);

// What must never reach the terminal.
const std::vector<std::string> kRaw = {
    "\033]0;PWNED", "\033]52;", "\033[2J",      "\033]8;;http",
    "\rOVER",       "OVER\b",   "\xe2\x80\xae", std::string("evil\0nul", 8)};

using Json = nlohmann::json;

// The sandbox's fixtures with hostile text in a server label, a client name, a DNS record, an
// IP note and a whois contact.
class HostileData {
 public:
  HostileData() : dir_(home_.path() + "/data") {
    std::filesystem::copy(std::string(CVN_SOURCE_DIR) + "/sandbox/data", dir_);
    edit("servers.json", [](Json& list) {
      for (Json& s : list) {
        if (s["name"] == "web1.acme.co.nz") s["label"] = kHostile;
      }
    });
    edit("clients.json", [](Json& list) {
      for (Json& c : list) {
        if (c["client_id"] == "100231") c["name"] = kHostile;
      }
    });
    edit("dns_records.json", [](Json& list) {
      for (Json& r : list) {
        if (r["zone"] == "acme.co.nz" && r["type"] == "TXT") r["content"] = kHostile;
      }
    });
    edit("ips.json", [](Json& list) {
      for (Json& ip : list) {
        if (ip["ip_addr"] == "203.0.113.10") ip["notes"][0]["note"] = kHostile;
      }
    });
    edit("whois.json", [](Json& list) {
      for (Json& w : list) {
        if (w["DomainName"] == "acme.co.nz") w["RegistrantContact"]["Name"] = kHostile;
      }
    });
  }
  std::vector<std::string> options() const { return {"--data", dir_}; }

 private:
  void edit(const std::string& file, const std::function<void(Json&)>& change) {
    std::string path = dir_ + "/" + file;
    Json doc = Json::parse(std::ifstream(path));
    change(doc["return"]["data"]);
    std::ofstream(path, std::ios::trunc) << doc.dump();
  }

  TempHome home_;
  std::string dir_;
};

class HostileText : public ::testing::Test {
 protected:
  HostileText() : sandbox(data.options()) { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  HostileData data;
  Sandbox sandbox;
  TempHome home;
};

const std::string kPrompt = colours::White + ">" + colours::Reset + " ";

TEST_F(HostileText, NothingRawReachesTheTerminal) {
  struct {
    const char* line;
    const char* shown;  // text of the view that shows the hostile field
  } views[] = {
      {"server web1.acme.co.nz", "OVER"}, {"client 100231", "OVER"},  {"dns acme.co.nz", "OVER"},
      {"ip info 203.0.113.10", "OVER"},   {"srs acme.co.nz", "OVER"},
  };
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kPrompt, 15s)) << pty.output();
  for (const auto& view : views) {
    SCOPED_TRACE(view.line);
    pty.mark();
    pty.send(std::string(view.line) + "\r");
    ASSERT_TRUE(pty.waitFor(view.shown)) << pty.sinceMark();
    ASSERT_TRUE(pty.waitFor(kPrompt)) << pty.sinceMark();
    std::string shown = pty.sinceMark();
    for (const std::string& raw : kRaw) {
      EXPECT_EQ(shown.find(raw), std::string::npos) << testing::PrintToString(raw) << "\n"
                                                    << testing::PrintToString(shown);
    }
    // Shown visibly instead: the console itself never prints a caret form.
    EXPECT_NE(shown.find("^["), std::string::npos) << testing::PrintToString(shown);
  }
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST_F(HostileText, ScriptModeJsonKeepsTheExactText) {
  ScriptResult r = runScript(home.path(), {"server", "web1.acme.co.nz"}, {{"SCRIPT", "1"}});
  ASSERT_EQ(r.status, 0) << r.err;
  Json json = Json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  EXPECT_EQ(json.value("label", ""), kHostile);
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << "escaped in JSON, never raw";
}

}  // namespace
}  // namespace cvn::e2e
