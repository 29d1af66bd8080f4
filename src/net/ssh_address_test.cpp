/*
 * Table-driven tests of checkAddress and checkUser. Each row runs under SCOPED_TRACE, so a failure
 * names its row. Addresses are judged only by ok(). Users are judged by the exact error text,
 * where "" means accepted. A separate test pins the whole address refusal, including how control
 * characters are rendered in it.
 */
#include "net/ssh_address.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::net {
namespace {

TEST(CheckAddress, OnlyIPAddressesAndHostNamesPass) {
  struct Case {
    const char* name;
    std::string address;
    bool ok;
  };
  const std::string label63(63, 'a');
  // 4 labels of 63 and dots: 255 characters; one shorter to 253.
  const std::string long253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // Several refusals come from characters alone. The '@' in "root@web1", the '_' in "web_1" and
  // the brackets around an IPv6 address are neither label characters nor accepted by inet_pton.
  const Case cases[] = {
      {"IPv4", "192.0.2.7", true},
      {"IPv6", "2001:db8::5", true},
      {"IPv4 in IPv6", "::ffff:192.0.2.7", true},
      {"host name", "web1.acme.co.nz", true},
      {"single label", "web1", true},
      {"trailing dot", "web1.acme.co.nz.", true},
      {"digits and hyphens inside", "a-1.b--2.c", true},
      {"upper case", "Web1.Example", true},
      {"253 characters", long253, true},
      {"254 characters", long253 + "c", false},
      {"label of 63", label63 + ".example", true},
      {"label of 64", label63 + "a.example", false},
      {"empty", "", false},
      {"only a dot", ".", false},
      {"two trailing dots", "web1..", false},
      {"empty label", "web1..acme", false},
      {"leading dot", ".web1", false},
      {"leading hyphen", "-oProxyCommand=touch x", false},
      {"label beginning with a hyphen", "web1.-acme", false},
      {"label ending with a hyphen", "web1-.acme", false},
      {"space", "web1 acme", false},
      {"command substitution", "$(touch x)", false},
      {"backtick", "`touch x`", false},
      {"semicolon", "web1;touch x", false},
      {"pipe", "web1|touch x", false},
      {"newline", "web1\nx", false},
      {"user inside", "root@web1", false},
      {"underscore", "web_1.acme", false},
      {"IPv6 in brackets", "[2001:db8::5]", false},
      {"escape", "web1\033[2J", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status checked = checkAddress(c.address);
    EXPECT_EQ(checked.ok(), c.ok);
  }
}

TEST(CheckAddress, TheRefusalNamesTheAddressTerminalSafe) {
  // One address that mixes shell syntax, an escape sequence and a newline.
  Status checked = checkAddress("$(touch x)\033[2J\n");
  ASSERT_FALSE(checked.ok());
  // The escape byte appears as "^[" and the newline as "^J", while "$(touch x)" is quoted as it
  // stands.
  EXPECT_EQ(checked.error().text(),
            "refusing to connect to \"$(touch x)^[[2J^J\": not an IP address or host name");
}

TEST(CheckUser, OptionsWhiteSpaceControlsAndShellCharactersAreRefused) {
  struct Case {
    std::string user;
    std::string error;  // "" when accepted
  };
  // The error tail shared by every white-space, control and metacharacter refusal; each row adds
  // only its quoted prefix.
  const std::string misread = "\" holds white space, a control character or a shell metacharacter";
  // "bob-" is accepted because only a leading hyphen is refused. In the tab row the expected
  // message keeps the tab as is, while "\n" and the escape byte are shown in caret form.
  const Case cases[] = {
      {"corvane", ""},
      {"bob-", ""},
      {"first.last", ""},
      {"svc_deploy", ""},
      {"-oProxyCommand=x",
       "the user name \"-oProxyCommand=x\" begins with \"-\": ssh would take "
       "it for an option"},
      {"-", "the user name \"-\" begins with \"-\": ssh would take it for an option"},
      {"bob smith", "the user name \"bob smith" + misread},
      {"bob\tsmith", "the user name \"bob\tsmith" + misread},
      {"bob\nx", "the user name \"bob^Jx" + misread},
      {"bob\033[2J", "the user name \"bob^[[2J" + misread},
      {"$(touch x)", "the user name \"$(touch x)" + misread},
      {"`id`", "the user name \"`id`" + misread},
      {"a;b", "the user name \"a;b" + misread},
      {"a|b", "the user name \"a|b" + misread},
      {"a&b", "the user name \"a&b" + misread},
      {"a>b", "the user name \"a>b" + misread},
      {"it's", "the user name \"it's" + misread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Status checked = checkUser(c.user);
    EXPECT_EQ(checked.ok() ? "" : checked.error().text(), c.error);
  }
}

}  // namespace
}  // namespace cvn::net
