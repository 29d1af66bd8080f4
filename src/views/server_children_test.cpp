/*
 * Tests the children view. A fixture renders into a log sink, and the expected text is rebuilt
 * from the same id-derived labels and addresses the helper records carry. Cases cover the CPU
 * colour choice, the column split with and without a terminal width, when the legend appears, the
 * empty and serverless cases, the JSON array for scripts, and escaping of control bytes for the
 * console while JSON keeps them.
 */
#include "views/server_children.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/record.h"
#include "output/json_line.h"

namespace cvn::views {
namespace {

// The heading label is yellow and unpadded, because the view sets LabelWidth to 0 before writing
// it.
const std::string kHeading = "\033[33mShowing children for server\033[97m:\033[0m hv1.test\n";
const std::string kLegend =
    "\033[0m Legend: \033[32m High CPU\033[0m / \033[94m Standard CPU\033[0m\n";

ListServersResponse child(std::string id, std::string name, std::vector<std::string> attributes) {
  ListServersResponse e;
  e.ID = std::move(id);
  e.Name = std::move(name);
  e.Label = "L" + e.ID;
  e.PrimaryIP = "10.0.0." + e.ID;
  e.Parent = "hv1.test";
  e.Attributes = std::move(attributes);
  return e;
}

// A child's cell: its name in `colour` right-justified in 18 columns, then its details.
std::string cell(const std::string& colour, const std::string& name, const std::string& id) {
  // The padding assumes names of at most 18 characters: "a.test" gets 12 spaces.
  return colour + std::string(18 - name.size(), ' ') + name + "\033[97m:\033[0m L" + id +
         " (id: \033[90m" + id + "\033[0m / ip: \033[90m10.0.0." + id + "\033[0m)";
}

class ServerChildrenView : public ::testing::Test {
 protected:
  // The log is cleared first so each call returns only that render's text; the format settings
  // carry over between calls.
  std::string render(const std::vector<ListServersResponse>& children) {
    log.clear();
    renderServerChildren(streams, {"hv1.test", children});
    return log.str();
  }

  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  output::Streams streams{.out = &out, .log = &log, .format = &format};
};

TEST(ServerCpuClass, Colours) {
  struct Case {
    const char* name;
    std::vector<std::string> attributes;
    const char* colour;
  };
  // Each case gives the attribute list and the expected escape sequence; "both" shows HIGH_CPU
  // winning whatever its position.
  const std::vector<Case> cases = {
      {"high", {"HIGH_CPU"}, "\033[32m"},
      {"both", {"STANDARD_CPU", "HIGH_CPU"}, "\033[32m"},
      {"standard", {"RATE_LIMITED", "STANDARD_CPU"}, "\033[94m"},
      {"neither", {"RATE_LIMITED"}, "\033[36m"},
      {"case matters", {"high_cpu"}, "\033[36m"},
      {"none", {}, "\033[36m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpuClassColour(child("1", "x", c.attributes)), c.colour) << c.name;
  }
  // A default record has no attribute list at all, which must also fall back to cyan.
  ListServersResponse absent;
  EXPECT_EQ(cpuClassColour(absent), "\033[36m");
}

// Five children split 3 left and 2 right. Without a terminal width the columns are printed one
// after the other, so the lines come out in input order.
TEST_F(ServerChildrenView, FiveChildrenThreeOnTheLeftWithLegend) {
  // No terminal: the left column, then the right one.
  EXPECT_EQ(render({child("1", "a.test", {"HIGH_CPU"}),
                    child("2", "b.test", {"HIGH_CPU", "STANDARD_CPU"}),
                    child("3", "c.test", {"STANDARD_CPU"}), child("4", "d.test", {}),
                    child("5", "e.test", {"RATE_LIMITED"})}),
            kHeading + "\n" + cell("\033[32m", "a.test", "1") + "\n" +
                cell("\033[32m", "b.test", "2") + "\n" + cell("\033[94m", "c.test", "3") + "\n" +
                cell("\033[36m", "d.test", "4") + "\n" + cell("\033[36m", "e.test", "5") + "\n" +
                "\n" + kLegend + "\n");
  // Nothing reaches standard output; the whole console view goes to the log.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(format.LabelWidth, 0);
  // The settings are left as the last child set them: e.test has no CPU class, so cyan.
  EXPECT_EQ(format.LabelColour, "\033[36m");
}

TEST_F(ServerChildrenView, SideBySideOnAWideTerminal) {
  // With 160 columns two 75-wide cells fit on a line, so the columns sit side by side.
  streams.terminalColumns = [] { return 160; };
  // Each cell shows 45 characters, under the column width of 75: the left cell is filled to
  // 75 visible columns, the last cell of a line to 75 bytes (the right one is longer than that
  // in bytes; the empty one becomes 75 spaces).
  auto fill = [](const std::string& c) { return c + std::string(75 - 45, ' '); };
  // Three children put a and b on the left and c on the right, so the first line pairs a with c
  // and the second pairs b with an empty cell.
  EXPECT_EQ(render({child("1", "a.test", {"HIGH_CPU"}), child("2", "b.test", {}),
                    child("3", "c.test", {"STANDARD_CPU"})}),
            kHeading + "\n" + fill(cell("\033[32m", "a.test", "1")) +
                cell("\033[94m", "c.test", "3") + "\n" + fill(cell("\033[36m", "b.test", "2")) +
                std::string(75, ' ') + "\n" + "\n" + kLegend + "\n");
}

// RATE_LIMITED is no CPU class, so both names stay cyan and no legend follows.
TEST_F(ServerChildrenView, OnlyPlainChildrenHaveNoLegend) {
  EXPECT_EQ(render({child("1", "a.test", {}), child("2", "b.test", {"RATE_LIMITED"})}),
            kHeading + "\n" + cell("\033[36m", "a.test", "1") + "\n" +
                cell("\033[36m", "b.test", "2") + "\n" + "\n");
}

TEST_F(ServerChildrenView, NoChildren) {
  // The heading, the blank line after it, an empty table and the closing blank line.
  EXPECT_EQ(render({}), kHeading + "\n" + "\n");
  // An empty list is written as JSON null, not as an empty array.
  renderServerChildrenJson(out, {"hv1.test", {}});
  EXPECT_EQ(out.str(), "null\n");
}

TEST_F(ServerChildrenView, ScriptModePrintsTheChildrenAsOneJsonArray) {
  std::vector<ListServersResponse> children = {child("1", "a.test", {"HIGH_CPU"}),
                                               child("2", "b.test", {})};
  renderServerChildrenJson(out, {"hv1.test", children});
  // The prefix check pins the key order and the string-typed id in the serialized record.
  EXPECT_EQ(out.str(), output::jsonLine(api::toJson(children)) + "\n");
  EXPECT_EQ(
      out.str().rfind(R"([{"id":"1","name":"a.test","label":"L1","primary_ip":"10.0.0.1",)", 0), 0u)
      << out.str();
  // Script output goes to standard output only; nothing is logged.
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServerChildrenView, WithoutServerTheUnavailableLine) {
  // A missing server wins over a non-empty child list: only the UNAVAILABLE line is logged.
  renderServerChildren(streams, {std::nullopt, {child("1", "a.test", {})}});
  EXPECT_EQ(log.str(), "\033[33mUNAVAILABLE: \033[0mThe server does not exist in cache.\n");
  renderServerChildrenJson(out, {std::nullopt, {child("1", "a.test", {})}});
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServerChildrenView, AHostileLabelIsShownSafelyAndKeptForScripts) {
  ListServersResponse hostile = child("1", "a.test", {});
  hostile.Label = "x\033]0;title\a\033[2J\r\u202Ey\xc3";
  ServerChildren value{"hv1.test", {hostile}};
  ServerChildren safe = value;
  makeTerminalSafe(safe);
  renderServerChildren(streams, safe);
  EXPECT_NE(log.str().find(" x^[]0;title^G^[[2J^M\\u202ey\uFFFD (id: "), std::string::npos)
      << log.str();
  // No OSC sequence start survives in the console text.
  EXPECT_EQ(log.str().find("\033]"), std::string::npos);
  renderServerChildrenJson(out, value);
  auto json = nlohmann::json::parse(out.str(), nullptr, false);
  ASSERT_TRUE(json.is_array()) << out.str();
  // The JSON keeps every control character, but the invalid byte cannot be written in JSON and
  // comes back as U+FFFD.
  EXPECT_EQ(json[0].value("label", ""), "x\033]0;title\a\033[2J\r\u202Ey\uFFFD");
}

}  // namespace
}  // namespace cvn::views
