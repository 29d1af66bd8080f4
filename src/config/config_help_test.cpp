/*
 * Tests the help texts by exact comparison under fixed settings, and checks them against the YAML
 * reader. The printed example must decode into the configuration it shows, and the items the help
 * names must be exactly the items decodeConfig reads. testSettings gives every test the same
 * example URLs and two source addresses, so expected strings can spell them out. The missing-file
 * test builds its expectation from the very functions configMissing composes, so it checks the
 * order and the text between pieces rather than each piece's wording.
 */
#include "config/config_help.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_yaml.h"
#include "output/colours.h"

#include "output/banner.h"
#include "util/strings.h"

namespace cvn::config {
namespace {

// Replaces every value the help prints, so no expected string depends on what Settings::Defaults
// holds.
Settings testSettings() {
  Settings s = Settings::Defaults();
  s.ExampleProductionURL = "https://api.example.net";
  s.ExampleStagingURL = "https://staging.example.net";
  s.ExampleDevelopmentURL = "https://dev.example.net";
  s.AllowedSourceAddresses = {"192.0.2.1", "192.0.2.2"};
  return s;
}

TEST(ConfigHelpTest, APIHelp) {
  output::StringSink out;
  PrintAPIHelp(out, testSettings(), "\033[97m");
  EXPECT_EQ(out.str(),
            "\033[97mAPI Key Requirements:\n\033[0m\n"
            "   The API Key must have the ClientID of 432432, and have access to the following "
            "modules:\n"
            "\n"
            "    - Admin\n"
            "    - Cloud\n"
            "    - DNS\n"
            "    - Job\n"
            "    - Server\n"
            "    - SRS\n"
            "\n"
            "   Example commands to setup API key:\n"
            "\n"
            "     mycvn-console reseller:create -c 432432 -o YOUR_CONTACT_ID -l \"NAME cvn-console "
            "key\" -m SRS -m Admin -m Cloud -m DNS -m Server -m Job -i 192.0.2.1 -i 192.0.2.2\n"
            "     mycvn-console reseller:modify RESELLER_ID -a +/\n"
            "\n");
}

TEST(ConfigHelpTest, ConfigurationHelpIndentsOnlyItsOwnLines) {
  output::StringSink out;
  // The heading colour differs from white, so the expected text shows which lines follow the
  // caller's colour and which always take white.
  PrintConfigurationHelp(out, testSettings(), "\033[38;5;130m", 2);
  const std::string text = out.str();
  EXPECT_TRUE(util::startsWith(
      text,
      "  The configuration file for this application should be created in "
      "~/.cvn-console/config.yml, and is \n  a simple yaml document described below.\n"
      "\033[38;5;130m\n  Configuration Items:\033[0m\n\033[97m\n  version:\033[0m\n"
      "    This is the version of the configuration file you're using, at the moment this "
      "should be 1. The purpose\n"));
  // Each piece spans the joint between an item name and its description. An indent of 2 must show
  // on names and environment lines but not on the fixed four-space descriptions.
  for (const char* piece : {
           "\n    breaking things.\n\033[97m\n  ssh-key:\033[0m\n    The ssh-key allows you to pin",
           "'~/.ssh/id_rsa` this\n    ensures you always use the correct key.\n\n    If the item",
           "\033[97m\n  auto-update:\033[0m\n    Whether a newer version",
           "\033[97m\n  hide-banner:\033[0m\n    Hides the startup banner and displays a string "
           "instead, the value may be either true, or false.\n\033[97m\n  environments:\033[0m\n"
           "      Environments are different MyCvn instances",
           "  'production'. You can setup as many environments as you like eg: production, "
           "staging, dev, etc.\n\n      Each environment must have the following two items:\n",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  EXPECT_TRUE(util::endsWith(
      text,
      "\033[97m\n      url:\033[0m\n          The url to the API server, eg: "
      "'https://api.example.net'\n\033[97m\n      api-key:\033[0m\n          The API key to "
      "use for API requests.\n"));
}

TEST(ConfigHelpTest, ExampleIgnoresIndentForTheExampleLines) {
  output::StringSink out;
  // An indent of 2 moves only the heading. The YAML lines must stay at column zero, or the example
  // would stop being the layout it shows.
  PrintExampleConfig(out, testSettings(), "\033[97m", 2);
  EXPECT_EQ(out.str(),
            "\033[97m\n  Example Configuration:\n\033[0m\n"
            "version: 1\n# ssh-key: ~/.ssh/id_rsa\nauto-update: true\nenvironments:\n"
            "  production:\n    url: https://api.example.net\n    api-key: API_KEY\n"
            "  staging:\n    url: https://staging.example.net\n    api-key: API_KEY\n"
            "  dev:\n    url: https://dev.example.net\n    api-key: API_KEY\n"
            "\n");
}

// The example, as printed, is a file the console reads: without an ssh key that could be
// missing, and with every item it shows taken.
TEST(ConfigHelpTest, ExampleIsAConfigurationTheConsoleReads) {
  output::StringSink out;
  // With no colour and no indent, the text after the heading is plain YAML that can go straight to
  // decodeConfig.
  PrintExampleConfig(out, testSettings(), "", 0);
  const std::string heading = "\nExample Configuration:\n" + output::colours::Reset + "\n";
  ASSERT_TRUE(util::startsWith(out.str(), heading)) << out.str();
  Result<Config> config = decodeConfig(out.str().substr(heading.size()));
  ASSERT_TRUE(config) << config.error().text();
  EXPECT_EQ(config->Version, 1);
  EXPECT_EQ(config->SSHKey, "");
  EXPECT_EQ(config->AutoUpdate, std::optional<bool>(true));
  // GetStages walks a std::map, so the names come back sorted rather than in the example's order.
  EXPECT_EQ(config->GetStages(), (std::vector<std::string>{"dev", "production", "staging"}));
  EXPECT_EQ(config->Environments["production"].URL, "https://api.example.net");
  EXPECT_EQ(config->Environments["production"].APIKey, "API_KEY");
}

// The items the help describes are exactly those the file reader takes: a value of the wrong
// kind under each is reported, which an item nothing reads never is.
TEST(ConfigHelpTest, DescribesEveryItemThatIsReadAndNoOther) {
  output::StringSink out;
  PrintConfigurationHelp(out, testSettings(), "", 0);
  std::vector<std::string> described;
  const std::string help = out.str();
  re2::StringPiece text(help);
  std::string name;
  // Names are found by the white-then-reset shape PrintConfigurationHelp gives them. Any number of
  // leading spaces is allowed, so top-level and environment items both match.
  while (RE2::FindAndConsume(&text, "\033\\[97m\n *([a-z-]+):\033\\[0m\n", &name)) {
    described.push_back(name);
  }
  EXPECT_EQ(described, (std::vector<std::string>{"version", "ssh-key", "auto-update", "hide-banner",
                                                 "environments", "url", "api-key"}));
  // A sequence is the wrong kind for a number, text, boolean or map, so decoding must fail for
  // every item the reader looks at.
  const std::string wrongKind = "[1, 2]";
  for (const std::string& item : described) {
    const bool environmentItem = item == "url" || item == "api-key";
    // url and api-key are only read inside an environment, so they go under production. The other
    // items go at the top level beside a valid version.
    const std::string yaml = environmentItem ? "version: 1\nenvironments:\n  production:\n    " +
                                                   item + ": " + wrongKind + "\n"
                                             : "version: 1\n" + item + ": " + wrongKind + "\n";
    EXPECT_FALSE(decodeConfig(yaml)) << item << " is not read";
  }
  // An item nothing reads passes unreported, so the check above means something.
  EXPECT_TRUE(decodeConfig("version: 1\nenvironments:\n  production:\n    client: [1, 2]\n"));
}

TEST(ConfigHelpTest, MissingFileHelpShowsTheFullBanner) {
  Settings settings = testSettings();
  output::StringSink banner, api, structure, example, out;
  output::Banner(banner, "2.9");
  PrintAPIHelp(api, settings, "\033[97m");
  PrintConfigurationHelp(structure, settings, "\033[97m", 2);
  PrintExampleConfig(example, settings, "\033[97m", 2);

  // The banner and the three pieces are rendered separately first, so the expected text can be
  // composed from them.
  configMissing(out, settings, "2.9", "/home/op/.cvn-console/config.yml");

  EXPECT_NE(banner.str().find("v2.9"), std::string::npos);
  // Only the red and orange codes are written by configMissing itself. Each piece was rendered
  // above with the same white configMissing passes it.
  EXPECT_EQ(out.str(), banner.str() +
                           "\n\033[91m Please create the config file: \033[0m"
                           "/home/op/.cvn-console/config.yml\n\n" +
                           api.str() + "\033[38;5;202m Configuration file structure:\n\033[0m\n" +
                           structure.str() + example.str() + "\n");
}

}  // namespace
}  // namespace cvn::config
