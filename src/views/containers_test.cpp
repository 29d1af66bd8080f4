/*
 * Tests the container views against the exact text they write to the console log and to standard
 * output. Helpers build containers from a name and a type label, optionally with stack, state, SSL
 * and image, and a stack record with fixed client, server and dates. A fixture captures both
 * streams in string sinks that share one FormatSettings. The cases cover the table layout with
 * spacer rows between types, unreadable stacks printed before the list, JSON field order and null
 * for an empty list, stack detail with its services, the compose document as stored, the not-found
 * forms, and a compose document carrying control sequences that shows visibly on the console but
 * stays as it was for scripts.
 */
#include "views/containers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/colours.h"
#include "output/format.h"

namespace cvn::views {
namespace {

// Both compose forms print this text as stored. Because it already ends in a newline and the
// script form adds one more, the expected script output ends in two line breaks.
constexpr const char* kMailCompose = R"(services:
  relay:
    container_name: mail-relay
    image: reg.example/relay
)";

// Gives a container only a name and, when `type` is non-empty, a single type label. With an empty
// type, Labels stays unset, and the table then shows the type as "Unknown" (see the "unknown then
// www" case).
ComposeContainer typed(const std::string& name, const std::string& type) {
  ComposeContainer c;
  c.ContainerName = name;
  // The table reads the type from this label's value: "www" shows as WWW and "service" as Service.
  if (!type.empty()) c.Labels = std::vector<std::string>{"nz.corvane.container.type=" + type};
  return c;
}

// A container as a compose document and its stack's live state describe it.
ComposeContainer described(const std::string& name, const std::string& type,
                           const std::string& stack, const std::string& display,
                           const std::string& state, bool ssl, const std::string& image) {
  // Builds on typed, so the type label is already in Labels when a caller appends more labels.
  ComposeContainer c = typed(name, type);
  c.Stack = stack;
  c.StackLabel = display;
  c.State = state;
  c.SSLEnabled = ssl;
  c.Image = image;
  return c;
}

// Client, server, dates and server name are fixed, so the stack headings and JSON prefixes below
// can be written as literals.
Stack stack(const std::string& name, const std::string& label, const std::string& compose) {
  Stack s;
  s.ClientID = "100231";
  s.ServerID = "20099";
  s.Name = name;
  s.Label = label;
  s.Dockerfile = compose;
  s.DateAdded = "2024-02-03 10:00:00";
  s.DateUpdated = "2026-11-28 16:41:09";
  s.ServerName = "cldcon9.example.nz";
  return s;
}

// Builds one detail line as renderStack is expected to print it: a cyan label padded to 16, the
// same LabelWidth the StackDetail test checks renderStack leaves on the format.
std::string cyan(const std::string& label, const std::string& value) {
  return output::labelledLine(output::colours::Cyan, 16, label, value) + "\n";
}

// `out` stands for standard output and `log` for the console log. Each test can check what a view
// wrote to one stream and that the other stayed empty. `format` is shared so a test can see what a
// view sets on it.
class ContainerViews : public ::testing::Test {
 protected:
  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  output::Streams streams{.out = &out, .log = &log, .format = &format};
};

// The containers of two stacks sorted by type: shop-db and mail-relay (service), then
// shop-app and mail-web (www).
ContainerList twoStacks() {
  ComposeContainer app = described("shop-app", "www", "shop", "Shop (shop)", "running", true,
                                   "reg.example/shop/app:3.1");
  // Labels was set by typed, so it holds a value here. The extra label makes the name cell read
  // "Storefront (shop-app)".
  app.Labels->push_back("nz.corvane.container.label=Storefront");
  return {
      .serverName = "cldcon9.example.nz",
      .serverID = "20099",
      .containers = {
          described("shop-db", "service", "shop", "Shop (shop)", "running", false, "mysql:8.0"),
          described("mail-relay", "service", "mail", "mail", "exited", false, "reg.example/relay"),
          app,
          described("mail-web", "www", "mail", "mail", "", false, "reg.example:5000/webmail:2"),
      }};
}

// Column widths traced: the widest name cell is "Storefront (shop-app)" at 21 characters, plus two
// gives 23. Stack is 5+2, State "running" 7+2, SSL 3+2, Type "Service" 7+2. Image, the last
// column, gets no padding.
TEST_F(ContainerViews, ListTableWithSpacerRows) {
  renderContainerList(streams, twoStacks());
  // The expected rows show SSL as "On" or "--", an empty state as a blank cell, and the registry
  // split off in grey after the image. "reg.example/relay" also gains ":latest", while "mysql:8.0"
  // shows no registry.
  EXPECT_EQ(log.str(),
            "\033[33mContainers on Server: \033[0mcldcon9.example.nz\033[90m (id: 20099)\033[0m\n"
            "Container Name         Stack  State    SSL  Type     Image\n"
            "--------------         -----  -----    ---  ----     -----\n"
            "shop-db                shop   running  --   Service  mysql:8.0\n"
            "mail-relay             mail   exited   --   Service  relay:latest "
            "\033[90m(reg.example)\033[0m\n"
            "                                                      \n"
            "Storefront (shop-app)  shop   running  On   WWW      app:3.1 "
            "\033[90m(reg.example)\033[0m\n"
            "mail-web               mail            --   WWW      webmail:2 "
            "\033[90m(reg.example:5000)\033[0m\n");
  // Every part of the list goes to the console log.
  EXPECT_EQ(out.str(), "");
}

// The reader's multi-line error is printed as given, followed by the server heading.
TEST_F(ContainerViews, UnreadableStacksComeBeforeTheList) {
  ContainerList list{.serverName = "h", .serverID = "1"};
  list.unreadable = {{"bad",
                      "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into "
                      "[]string"}};
  renderContainerList(streams, list);
  // An rfind starting at 0 that returns 0 checks that the log starts with this text.
  EXPECT_EQ(log.str().rfind("Error parsing dockerfile for container bad yaml: unmarshal errors:\n"
                            "  line 4: cannot unmarshal !!map into []string\n"
                            "\033[33mContainers on Server: ",
                            0),
            0u)
      << log.str();
}

// Each case gives the full table. With no rows, each column is its header's width plus two.
TEST(ContainerTable, Cases) {
  struct Case {
    const char* name;
    std::vector<ComposeContainer> list;
    std::string want;
  };
  // With no type label, the Type cell shows "Unknown", and "a/b:1" shows as "b:1" with "(a)" in
  // grey.
  ComposeContainer unknown = typed("x", "");
  unknown.Image = "a/b:1";
  ComposeContainer traefik = typed("t", "www");
  traefik.Image = "traefik:v2.10";
  ComposeContainer mailhog = typed("m", "www");
  mailhog.Image = "mailhog";
  // A trailing slash and no name: the expected cell repeats the image unchanged.
  ComposeContainer nameless = typed("n", "www");
  nameless.Image = "reg.example/";
  // A type label with an empty value leaves the Type cell blank. Per its case, it is also followed
  // by no spacer row before WWW, unlike the "Unknown" case.
  ComposeContainer emptyType = typed("a", "");
  emptyType.Labels = std::vector<std::string>{"nz.corvane.container.type="};
  const Case cases[] = {
      {"no containers",
       {},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"},
      {"one type, no spacer",
       {typed("a", "www"), typed("b", "www")},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"
       "a                             --   WWW   \n"
       "b                             --   WWW   \n"},
      {"images of the default registry show no registry",
       {traefik, mailhog, nameless},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"
       "t                             --   WWW   traefik:v2.10\n"
       "m                             --   WWW   mailhog:latest\n"
       "n                             --   WWW   reg.example/\n"},
      {"an empty type makes no spacer after it",
       {emptyType, typed("b", "www")},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"
       "a                             --         \n"
       "b                             --   WWW   \n"},
      {"unknown then www",
       {unknown, typed("b", "www")},
       "Container Name  Stack  State  SSL  Type     Image\n"
       "--------------  -----  -----  ---  ----     -----\n"
       "x                             --   Unknown  b:1 \033[90m(a)\033[0m\n"
       "                                             \n"
       "b                             --   WWW      \n"},
  };
  // The case name is streamed into the failure message, so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(containerTable(c.list), c.want) << c.name;
}

// Only shop-app is kept, with several fields set, to pin the JSON: fields in struct order, unset
// list fields as null, unset booleans as false, and the whole list as one array on one line.
TEST_F(ContainerViews, ScriptLinesKeepFieldOrder) {
  ContainerList list = twoStacks();
  // Index 2 of twoStacks is shop-app.
  list.containers = {list.containers[2]};
  list.containers[0].Environment = std::vector<std::string>{"TZ=UTC"};
  list.containers[0].Ports = std::vector<std::string>{"443:443"};
  list.containers[0].ContainerID = "id-shop-app";
  list.containers[0].Size = "10MB";
  list.containers[0].Backups = true;
  renderContainerListJson(out, list);
  EXPECT_EQ(out.str(),
            "[{\"Stack\":\"shop\",\"StackLabel\":\"Shop (shop)\","
            "\"ContainerName\":\"shop-app\",\"Environment\":[\"TZ=UTC\"],"
            "\"Ports\":[\"443:443\"],\"Expose\":null,"
            "\"Image\":\"reg.example/shop/app:3.1\",\"Labels\":["
            "\"nz.corvane.container.type=www\",\"nz.corvane.container.label=Storefront\"],"
            "\"Restart\":\"\",\"Volumes\":null,"
            "\"ContainerID\":\"id-shop-app\",\"State\":\"running\",\"Size\":\"10MB\","
            "\"SSLEnabled\":true,\"Backups\":true,\"Monitored\":false}]\n");
  // Clears `out` so the next check sees only the empty list's output.
  out.clear();
  // With no containers, the script form is the JSON null, not an empty array.
  renderContainerListJson(out, ContainerList{});
  EXPECT_EQ(out.str(), "null\n");
  EXPECT_EQ(log.str(), "");
}

// The services are given in document order app, db, relay. The expected text titles each block by
// its ContainerName, not its service key. Ports and Expose appear only when set, while
// Environment, Volumes and Labels headings always appear, each entry on its own line with a blank
// label.
TEST_F(ContainerViews, StackDetail) {
  ComposeContainer app =
      described("shop-app", "www", "", "", "", false, "reg.example/shop/app:3.1");
  app.Ports = std::vector<std::string>{"443:443"};
  app.Environment = std::vector<std::string>{"TZ=UTC"};
  app.Labels = std::vector<std::string>{"nz.corvane.container.label=Storefront",
                                        "nz.corvane.container.type=www"};
  ComposeContainer db = described("shop-db", "service", "", "", "", false, "mysql:8.0");
  ComposeContainer relay = described("mail-relay", "", "", "", "", false, "reg.example/relay");
  relay.Expose = std::vector<std::string>{"25"};
  // Labels absent still prints the Labels heading with no entries under it.
  relay.Labels = std::nullopt;
  renderStack(streams, {.stack = stack("shop", "Shop", ""),
                        .services = {{"app", app}, {"db", db}, {"relay", relay}}});
  const std::string heading = "\033[33m";
  EXPECT_EQ(
      log.str(),
      "\033[33mContainer: \033[0mShop\033[90m (name: shop)\033[0m\n" + cyan("ClientID", "100231") +
          cyan("Date Added", "2024-02-03 10:00:00") + cyan("Date Updated", "2026-11-28 16:41:09") +
          "\n" + heading + "Container shop-app\033[0m\n" +
          cyan("Image", "reg.example/shop/app:3.1") + cyan("Ports", "") + cyan("", "443:443") +
          cyan("Environment", "") + cyan("", "TZ=UTC") + cyan("Volumes", "") + cyan("Labels", "") +
          cyan("", "nz.corvane.container.label=Storefront") +
          cyan("", "nz.corvane.container.type=www") + "\n" + heading +
          "Container shop-db\033[0m\n" + cyan("Image", "mysql:8.0") + cyan("Environment", "") +
          cyan("Volumes", "") + cyan("Labels", "") + cyan("", "nz.corvane.container.type=service") +
          "\n" + heading + "Container mail-relay\033[0m\n" + cyan("Image", "reg.example/relay") +
          cyan("Expose", "") + cyan("", "25") + cyan("Environment", "") + cyan("Volumes", "") +
          cyan("Labels", "") + "\n");
  // renderStack leaves label width 16 and cyan labels on the shared format settings.
  EXPECT_EQ(format.LabelWidth, 16);
  EXPECT_EQ(format.LabelColour, output::colours::Cyan);
  EXPECT_EQ(out.str(), "");
}

// With parseError set and no services, the dates are followed directly by "Error parsing
// dockerfile" and the error with its own line breaks. No service blocks follow.
TEST_F(ContainerViews, StackWhoseDocumentDoesNotRead) {
  renderStack(streams, {.stack = stack("bad", "Bad", "services: [\n"),
                        .parseError = "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map "
                                      "into []string"});
  EXPECT_EQ(log.str(), "\033[33mContainer: \033[0mBad\033[90m (name: bad)\033[0m\n" +
                           cyan("ClientID", "100231") + cyan("Date Added", "2024-02-03 10:00:00") +
                           cyan("Date Updated", "2026-11-28 16:41:09") +
                           "Error parsing dockerfile yaml: unmarshal errors:\n"
                           "  line 4: cannot unmarshal !!map into []string\n");
}

TEST_F(ContainerViews, ComposeDocumentAsStored) {
  // An empty label leaves the title blank before the grey name part.
  StackDetail mail{.stack = stack("mail", "", kMailCompose)};
  renderComposeDocument(streams, mail);
  EXPECT_EQ(log.str(),
            "\033[33mContainer: \033[0m\033[90m (name: mail)\033[0m\n" + std::string(kMailCompose));
  renderComposeDocumentJson(out, mail);
  EXPECT_EQ(out.str(), std::string(kMailCompose) + "\n");
}

// A default StackDetail has no stack. Both console forms print "Container not found", the script
// compose form prints just a line break, and the script stack form prints a record of empty
// strings.
TEST_F(ContainerViews, NoSuchStack) {
  renderStack(streams, {});
  renderComposeDocument(streams, {});
  EXPECT_EQ(log.str(), "Container not found\nContainer not found\n");
  renderComposeDocumentJson(out, {});
  EXPECT_EQ(out.str(), "\n");
  out.clear();
  renderStackJson(out, {});
  EXPECT_EQ(out.str().rfind("{\"client_id\":\"\",\"server_id\":\"\",\"name\":\"\",", 0), 0u)
      << out.str();
}

// The record's JSON keys are snake_case, and docker_file holds the document with its newline
// escaped.
TEST_F(ContainerViews, StackJsonIsTheRecord) {
  renderStackJson(out, {.stack = stack("shop", "Shop", "x: 1\n")});
  EXPECT_EQ(out.str().rfind("{\"client_id\":\"100231\",\"server_id\":\"20099\",\"name\":\"shop\","
                            "\"label\":\"Shop\",\"docker_file\":\"x: 1\\n\",",
                            0),
            0u)
      << out.str();
}

// Control sequences a compose document could carry: a window title (OSC 0), a clipboard write
// (OSC 52), a screen clear, a carriage return, a bidi override and a byte that is no UTF-8.
const std::string kHostile = "\033]0;pwned\a\033]52;c;ZXZpbA==\a\033[2J\r\u202E\xff";
// The expected visible form of kHostile: control bytes in caret form, the bidi override as an
// escape, and the byte that is not UTF-8 as the replacement character.
const std::string kShown = "^[]0;pwned^G^[]52;c;ZXZpbA==^G^[[2J^M\\u202e\uFFFD";

TEST_F(ContainerViews, AHostileComposeDocumentIsShownSafelyAndKeptForScripts) {
  // The hostile text sits in the document, the container name, the image and the stack label, so
  // every console path is exercised.
  const std::string document = "services:\n  web:\n    image: " + kHostile + "\n";
  ComposeContainer web = typed("web" + kHostile, "www");
  web.Image = kHostile;
  StackDetail detail{.stack = stack("shop", "Shop" + kHostile, document),
                     .services = {{"web", web}}};
  // The original detail is kept for the script forms, and only the copy is made safe for the
  // console.
  StackDetail safe = detail;
  makeTerminalSafe(safe);

  renderComposeDocument(streams, safe);
  // The document keeps its own line breaks; everything else shows.
  EXPECT_EQ(log.str(), "\033[33mContainer: \033[0mShop" + kShown +
                           "\033[90m (name: shop)\033[0m\nservices:\n  web:\n    image: " + kShown +
                           "\n");
  log.clear();
  renderStack(streams, safe);
  EXPECT_NE(log.str().find("Container web" + kShown + "\033[0m\n"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find(cyan("Image", kShown)), std::string::npos) << log.str();
  // No operating-system-command introducer may survive into the console text.
  EXPECT_EQ(log.str().find("\033]"), std::string::npos);

  // The script form gets the unmodified detail and writes the document byte for byte.
  renderComposeDocumentJson(out, detail);
  EXPECT_EQ(out.str(), document + "\n");
  out.clear();
  renderStackJson(out, detail);
  auto json = nlohmann::json::parse(out.str(), nullptr, false);
  ASSERT_TRUE(json.is_object()) << out.str();
  // In the JSON form every control byte survives except the final non-UTF-8 byte, which becomes
  // the replacement character. substr drops exactly that last byte from the expected text.
  EXPECT_EQ(
      json.value("docker_file", ""),
      "services:\n  web:\n    image: " + kHostile.substr(0, kHostile.size() - 1) + "\uFFFD\n");

  // The list path is checked the same way, with the hostile container name on a safe copy.
  ContainerList list{.serverName = "h", .serverID = "1", .containers = {web}};
  ContainerList safeList = list;
  makeTerminalSafe(safeList);
  log.clear();
  renderContainerList(streams, safeList);
  EXPECT_EQ(log.str().find("\033]"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("web" + kShown), std::string::npos) << log.str();
}

}  // namespace
}  // namespace cvn::views
