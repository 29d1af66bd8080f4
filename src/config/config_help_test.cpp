#include "config/config_help.h"

#include <gtest/gtest.h>

#include "output/banner.h"
#include "util/strings.h"

namespace cvn::config {
namespace {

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
  PrintConfigurationHelp(out, testSettings(), "\033[38;5;130m", 2);
  const std::string text = out.str();
  EXPECT_TRUE(util::startsWith(
      text,
      "  The configuration file for this application should be created in "
      "~/.cvn-console/config.yml, and is \n  a simple yaml document described below.\n"
      "\033[38;5;130m\n  Configuration Items:\033[0m\n\033[97m\n  version:\033[0m\n"
      "    This is the version of the configuration file you're using, at the moment this "
      "should be 1. The purpose\n"));
  for (const char* piece : {
           "\n    breaking things.\n\033[97m\n  ssh-key:\033[0m\n    The ssh-key allows you to pin",
           "'~/.ssh/id_rsa` this\n    ensures you always use the correct key.\n\n    If the key",
           "\033[97m\n  hide-banner:\033[0m\n    Hides the startup banner and displays a string "
           "instead, the value may be either true, or false.\n\033[97m\n  environments:\033[0m\n"
           "      Environments are different MyCvn instances",
           "  'production'. You can setup as many environments as you like eg: production, "
           "staging, dev, etc.\n\n      Each environment must have the following three items:\n",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  EXPECT_TRUE(util::endsWith(
      text,
      "\033[97m\n      url:\033[0m\n          The url to the API server, eg: "
      "'https://api.example.net'\n\033[97m\n      api-key:\033[0m\n          The API key to "
      "use for API requests.\n\033[97m\n      client:\033[0m\n          The default client_id "
      "to use, eg: 432432\n"));
}

TEST(ConfigHelpTest, ExampleIgnoresIndentForTheExampleLines) {
  output::StringSink out;
  PrintExampleConfig(out, testSettings(), "\033[97m", 2);
  EXPECT_EQ(out.str(),
            "\033[97m\n  Example Configuration:\n\033[0m\n"
            "version: 1\nssh-key: ~/.ssh/id_rsa\nenvironments:\n"
            "  production:\n    url: https://api.example.net\n    api-key: API_KEY\n"
            "    client: 432432\n"
            "  staging:\n    url: https://staging.example.net\n    api-key: API_KEY\n"
            "    client: 1\n"
            "  dev:\n    url: https://dev.example.net\n    api-key: API_KEY\n    client: 1\n"
            "\n");
}

TEST(ConfigHelpTest, MissingFileHelpShowsTheFullBanner) {
  Settings settings = testSettings();
  output::StringSink banner, api, structure, example, out;
  output::Banner(banner, "2.9");
  PrintAPIHelp(api, settings, "\033[97m");
  PrintConfigurationHelp(structure, settings, "\033[97m", 2);
  PrintExampleConfig(example, settings, "\033[97m", 2);

  configMissing(out, settings, "2.9", "/home/op/.cvn-console/config.yml");

  EXPECT_NE(banner.str().find("v2.9"), std::string::npos);
  EXPECT_EQ(out.str(), banner.str() +
                           "\n\033[91m Please create the config file: \033[0m"
                           "/home/op/.cvn-console/config.yml\n\n" +
                           api.str() + "\033[38;5;202m Configuration file structure:\n\033[0m\n" +
                           structure.str() + example.str() + "\n");
}

}  // namespace
}  // namespace cvn::config
