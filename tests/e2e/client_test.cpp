// The client command of the real binary in script mode, and the client's list views against
// the sandbox's fixtures (empty cases included).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "e2e/harness.h"
#include "models/client.h"
#include "models/context.h"
#include "output/sink.h"
#include "util/env.h"
#include "util/strings.h"
#include "views/client_lists.h"

namespace cvn::e2e {
namespace {

// Each test gets its own sandbox and home, with the home's config pointing at that sandbox and its
// key; script() sets SCRIPT=1, under which the commands print JSON.
class ClientScript : public ::testing::Test {
 protected:
  // The members are built in declaration order before this body runs, so sandbox.url() is ready
  // when the config is written.
  ClientScript() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  ScriptResult script(const std::vector<std::string>& args) {
    return runScript(home.path(), args, {{"SCRIPT", "1"}});
  }

  Sandbox sandbox;
  TempHome home;
};

// A name of several words given as one argument must find the client and print a single JSON line;
// ordered_json keeps key order, so the first key can be checked.
TEST_F(ClientScript, ClientByMultiWordNameIsOneJsonLine) {
  ScriptResult r = script({"client", "Acme Widgets Ltd"});
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.out.empty());
  // The only newline must be the last byte, so the output is exactly one line; the assertion above
  // rules out empty output, where size() - 1 would wrap.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  // With a null callback and false, a parse failure gives a discarded value instead of an
  // exception, and the next line checks for that.
  auto json = nlohmann::ordered_json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  EXPECT_EQ(json.value("client_id", ""), "100231");
  EXPECT_EQ(json.begin().key(), "client_id");
  ASSERT_TRUE(json["Contacts"].is_array()) << r.out;
  EXPECT_EQ(json["Contacts"].size(), 7u);
}

TEST_F(ClientScript, NameWithADigitAndSpacesResolves) {
  ScriptResult r = script({"client", "Studio 54 Design", "show"});
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  EXPECT_EQ(json.value("client_id", ""), "100315");
}

TEST_F(ClientScript, ClientByIdWithoutContacts) {
  ScriptResult r = script({"client", "100320"});
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  EXPECT_EQ(json.value("name", ""), "Kauri Holdings");
  // A client without contacts gets a JSON null for Contacts, not an empty array.
  EXPECT_TRUE(json["Contacts"].is_null()) << r.out;
}

// Unknown names and an unknown id, with or without a subcommand, must each exit 1 with nothing on
// standard output and the error on standard error.
TEST_F(ClientScript, UnknownClientIsReportedOnStandardErrorOnly) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"client", "nosuchclient"},
        std::vector<std::string>{"client", "nosuchclient", "show"},
        std::vector<std::string>{"client", "acme2"},
        std::vector<std::string>{"client", "999999", "list", "servers"}}) {
    ScriptResult r = script(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_NE(r.err.find("ERROR: Client not found.\n"), std::string::npos) << r.err;
  }
}

// Each list subcommand prints one JSON array line whose length equals the fixture's count; client
// 100320 gives an empty array rather than no output.
TEST_F(ClientScript, ListsAreJsonArrays) {
  struct Case {
    std::vector<std::string> args;
    size_t size;
  } cases[] = {
      {{"client", "100231", "list", "servers"}, 3},
      {{"client", "100231", "list", "dns"}, 2},
      {{"client", "100231", "list", "srs"}, 4},
      {{"client", "100231", "list", "sub-accounts"}, 2},
      {{"client", "100231", "list", "contacts"}, 7},
      {{"client", "100231", "list", "emails", "Domains"}, 2},
      {{"client", "100320", "list", "servers"}, 0},
  };
  for (const Case& c : cases) {
    ScriptResult r = script(c.args);
    // c.args[3] names the list in a failure message.
    EXPECT_EQ(r.status, 0) << c.args[3];
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_array()) << r.out;
    EXPECT_EQ(json.size(), c.size) << c.args[3] << "\n" << r.out;
  }
}

TEST_F(ClientScript, EmailRecipientsOnStandardOutput) {
  ScriptResult r = runScript(home.path(), {"client", "100231", "list", "emails", "Domains"}, {});
  EXPECT_NE(r.out.find("\033[36mEmail Recipients:\033[0m \"Al Brown\"<al.brown@acme.co.nz>, "
                       "\"Tom Wilson\"<tom.wilson@acme.co.nz>\n\n"),
            std::string::npos)
      << r.out;
  ScriptResult json = script({"client", "100231", "list", "emails", "Domains"});
  EXPECT_EQ(json.out, R"(["\"Al Brown\"\u003cal.brown@acme.co.nz\u003e",)"
                      R"("\"Tom Wilson\"\u003ctom.wilson@acme.co.nz\u003e"])"
                      "\n");
}

// The list views drawn against the sandbox on captured sinks; no terminal, so the two columns
// print one after the other.
class ClientLists : public ::testing::Test {
 protected:
  ClientLists() {
    // The context uses the sandbox as its only environment, and its standard output and console
    // log go to the in-memory sinks out and log.
    context.config.Environments["sandbox"] = {sandbox.url(), Sandbox::kKey};
    context.environment = "sandbox";
    context.env = &env;
    context.out = &out;
    context.log.setDestination(&log);
  }

  // What `view` drew of what `fetch` gathered for the client `id`: the console log, then
  // standard output.
  template <typename Value>
  std::pair<std::string, std::string> draw(const std::string& id,
                                           Result<Value> (*fetch)(models::Context&,
                                                                  const std::string&),
                                           void (*view)(const output::Streams&, const Value&)) {
    // fetch runs before the sinks are cleared, so anything it logs is dropped and only the view's
    // drawing is returned; if fetch fails, view is skipped and both strings are empty.
    auto value = fetch(context, id);
    EXPECT_TRUE(value.ok()) << id;
    log.clear();
    out.clear();
    if (value) view(context.streams(), *value);
    return {log.str(), out.str()};
  }

  Sandbox sandbox;
  util::MapEnvironment env;
  output::StringSink out, log;
  models::Context context;
};

// This counts occurrences that may overlap, because each search starts one byte past the previous
// match; for example count("aaa", "aa") is 2.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// With zones, everything including the trailing blank line goes to the console log; with none,
// only the heading goes to the log and "No DNS Zones" goes to standard output.
TEST_F(ClientLists, DNSZonesWithTheirTemplates) {
  auto [shown, printed] = draw("100231", models::client::FetchZones, views::renderClientZones);
  EXPECT_EQ(shown,
            "\033[33mListing clients DNS Zones\033[0m\n"
            "acme.co.nz\033[90m template: Acme Standard / template_id: 12\033[0m\n"
            "acme.nz\033[90m template: Manual DNS\033[0m\n"
            "\n");
  EXPECT_EQ(printed, "");
  auto [none, noneOut] = draw("100320", models::client::FetchZones, views::renderClientZones);
  EXPECT_EQ(none, "\033[33mListing clients DNS Zones\033[0m\n");
  EXPECT_EQ(noneOut, "No DNS Zones\n");
}

TEST_F(ClientLists, Servers) {
  auto [shown, printed] = draw("100231", models::client::FetchServers, views::renderClientServers);
  // Each of the three fixture servers has one server_id line.
  EXPECT_EQ(count(shown, " server_id: "), 3u) << shown;
  EXPECT_NE(shown.find("\033[32mAcme Web 1 \033[0m(name: web1.acme.co.nz)\033[90m server_id: "
                       "20001\033[0m\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\033[32mOn\033[0m"), std::string::npos) << shown;
  EXPECT_EQ(printed, "");
  auto [none, noneOut] = draw("100320", models::client::FetchServers, views::renderClientServers);
  EXPECT_EQ(none, "\033[33mListing clients Servers\033[0m\n");
  EXPECT_EQ(noneOut, "No Servers\n");
}

TEST_F(ClientLists, RegistryDomainsColouredByState) {
  auto [shown, printed] = draw("100231", models::client::FetchDomains, views::renderClientDomains);
  // Each of the four fixture domains has one billed until line.
  EXPECT_EQ(count(shown, "  billed until: "), 4u) << shown;
  EXPECT_NE(shown.find("acme.co.nz\033[90m api: nzrs / domain_id: 3001\033[0m\n"
                       "         state: \033[32mActive\033[0m          \n"
                       "    registered: 2011-03-14 10:22:00\n"
                       "  billed until: 2028-03-14 00:00:00\n\n"),
            std::string::npos)
      << shown;
  // The state is styled by its value: Active and Cancelled use different SGR sequences.
  EXPECT_NE(shown.find("state: \033[33mCancelled\033[0m"), std::string::npos) << shown;
  auto [none, noneOut] = draw("100320", models::client::FetchDomains, views::renderClientDomains);
  EXPECT_EQ(none, "\033[33mListing clients SRS Domains\033[0m\n");
  EXPECT_EQ(noneOut, "No SRS Domains\n");
}

TEST_F(ClientLists, SubAccounts) {
  auto [shown, printed] =
      draw("100231", models::client::FetchSubAccounts, views::renderSubAccounts);
  EXPECT_EQ(shown,
            "\033[33mListing clients Sub Accounts\033[0m\n"
            " \033[90m100233\033[0m - Acme Retail NZ\n"
            " \033[90m100232\033[0m - Acme Widgets Staging\n"
            "\n");
  auto [none, noneOut] = draw("100320", models::client::FetchSubAccounts, views::renderSubAccounts);
  // Unlike the other lists, an empty sub-account list puts the heading and a blank line on the log
  // and nothing on standard output.
  EXPECT_EQ(none, "\033[33mListing clients Sub Accounts\033[0m\n\n");
  EXPECT_EQ(noneOut, "");
}

TEST_F(ClientLists, CompletionOfNamesFromTheSandbox) {
  const std::string nbsp = "\xC2\xA0";
  // A one-letter prefix gives no candidates, while a longer lowercase prefix matches the
  // capitalised names in the order shown, with U+00A0 in place of each space.
  EXPECT_EQ(models::ClientNameCandidates(context, "a"), std::vector<std::string>{});
  EXPECT_EQ(models::ClientNameCandidates(context, "acme"),
            (std::vector<std::string>{"Acme" + nbsp + "Retail" + nbsp + "NZ",
                                      "Acme" + nbsp + "Widgets" + nbsp + "Ltd",
                                      "Acme" + nbsp + "Widgets" + nbsp + "Staging"}));
}

// The operator's Tab at the prompt: names come from the sandbox with U+00A0 for their spaces,
// and the completed name is a client the command knows.
TEST(ClientInteractive, TabCompletesClientNamesFromTheAPI) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path());
  // The keys are sent only after the environment name and the end of the prompt have appeared, so
  // the line editor is already reading.
  ASSERT_TRUE(pty.waitFor("production"));
  ASSERT_TRUE(pty.waitFor(">\033[0m ")) << pty.output();
  // After the mark, sinceMark shows only the output that follows it, which keeps failure messages
  // short.
  pty.mark();
  // The Tab turns the typed word into the name text that the matches share, ending in U+00A0; then
  // "L" and a second Tab finish the name with a trailing space.
  pty.send("client widgets\t");
  ASSERT_TRUE(pty.waitFor("Acme\xC2\xA0Widgets\xC2\xA0")) << pty.sinceMark();
  pty.send("L\t");
  ASSERT_TRUE(pty.waitFor("Ltd ")) << pty.sinceMark();
  pty.send("\r");
  // Enter runs the command on the completed name; the view shows the client with its id, followed
  // by its contacts.
  EXPECT_TRUE(pty.waitFor("Acme Widgets Ltd (100231)")) << pty.sinceMark();
  EXPECT_TRUE(pty.waitFor("Jo Smith")) << pty.sinceMark();
  pty.markAfter("Jo Smith");
  // Ctrl-D typed ahead of the prompt would be taken by the terminal's line discipline.
  ASSERT_TRUE(pty.waitFor(">\033[0m ")) << pty.sinceMark();
  pty.send("\x04");
  EXPECT_EQ(pty.waitExit(), 0) << pty.sinceMark();
}

// Ctrl-C while a Tab waits for a slow API gives the prompt back, and the console goes on.
TEST(ClientInteractive, CtrlCAbandonsASlowCompletion) {
  // The sandbox hangs every request on the client list path, so the completion's request is never
  // answered.
  Sandbox sandbox({"--hang-path", "/Admin/1.0/account/client/list_clients.json"});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("production"));
  ASSERT_TRUE(pty.waitFor(">\033[0m ")) << pty.output();
  pty.mark();
  pty.send("client acme\t");
  // The echo of the typed text shows that the keys arrived before the Tab's request blocks.
  ASSERT_TRUE(pty.waitFor("client acme")) << pty.sinceMark();
  // The Tab is being answered (the request hangs) by the time the key comes.
  std::this_thread::sleep_for(500ms);
  // Ctrl-C is followed by the shortcuts command; its output within five seconds, with the process
  // still running, shows the prompt took input again.
  pty.send("\x03");
  pty.send("\x15shortcuts\r");
  EXPECT_TRUE(pty.waitFor("Interactive mode Shortcuts", 5s)) << pty.sinceMark();
  EXPECT_TRUE(pty.running());
  pty.markAfter("Interactive mode Shortcuts");
  ASSERT_TRUE(pty.waitFor(">\033[0m ")) << pty.sinceMark();
  pty.send("\x04");
  EXPECT_EQ(pty.waitExit(), 0);
}

}  // namespace
}  // namespace cvn::e2e
