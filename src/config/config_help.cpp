#include "config/config_help.h"

#include "output/banner.h"

namespace cvn::config {

void PrintConfigurationHelp(output::Sink& out, const Settings& settings, const std::string& colour,
                            int indent) {
  const std::string i(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  std::string t;
  t += i + "The configuration file for this application should be created in " +
       "~/.cvn-console/config.yml, and is \n" + i + "a simple yaml document described below.\n";
  t += colour + "\n" + i + "Configuration Items:\033[0m\n";
  t += "\033[97m\n" + i + "version:\033[0m\n";
  t += "    This is the version of the configuration file you're using, at the moment this should "
       "be 1. The purpose\n    of this is to allow me to automatically migrate configuration "
       "files forward to prevent upgrades from\n    breaking things.\n";
  t += "\033[97m\n" + i + "ssh-key:\033[0m\n";
  t += "    The ssh-key allows you to pin a specific private key to the application. For example: "
       "'~/.ssh/id_rsa` this\n    ensures you always use the correct key.\n\n    If the key is "
       "missing, or empty ssh will be allowed to select its own private key.\n";
  t += "\033[97m\n" + i + "hide-banner:\033[0m\n";
  t += "    Hides the startup banner and displays a string instead, the value may be either true, "
       "or false.\n";
  t += "\033[97m\n" + i + "environments:\033[0m\n";
  t += i +
       "    Environments are different MyCvn instances you may want to connect too. The only "
       "required environment is\n" +
       i +
       "    'production'. You can setup as many environments as you like eg: production, "
       "staging, dev, etc.\n\n" +
       i + "    Each environment must have the following three items:\n";
  t += "\033[97m\n" + i + "    url:\033[0m\n";
  t += i + "        The url to the API server, eg: '" + settings.ExampleProductionURL + "'\n";
  t += "\033[97m\n" + i + "    api-key:\033[0m\n";
  t += i + "        The API key to use for API requests.\n";
  t += "\033[97m\n" + i + "    client:\033[0m\n";
  t += i + "        The default client_id to use, eg: 432432\n";
  out.write(t);
}

void PrintExampleConfig(output::Sink& out, const Settings& settings, const std::string& colour,
                        int indent) {
  const std::string i(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  std::string t = colour + "\n" + i + "Example Configuration:\n\033[0m\n";
  t += "version: 1\nssh-key: ~/.ssh/id_rsa\nenvironments:\n";
  t += "  production:\n    url: " + settings.ExampleProductionURL +
       "\n    api-key: API_KEY\n    client: 432432\n";
  t += "  staging:\n    url: " + settings.ExampleStagingURL +
       "\n    api-key: API_KEY\n    client: 1\n";
  t += "  dev:\n    url: " + settings.ExampleDevelopmentURL +
       "\n    api-key: API_KEY\n    client: 1\n";
  t += "\n";
  out.write(t);
}

void PrintAPIHelp(output::Sink& out, const Settings& settings, const std::string& colour) {
  std::string t = colour + "API Key Requirements:\n\033[0m\n";
  t += "   The API Key must have the ClientID of 432432, and have access to the following "
       "modules:\n\n";
  for (const char* module : {"Admin", "Cloud", "DNS", "Job", "Server", "SRS"}) {
    t += std::string("    - ") + module + "\n";
  }
  t += "\n   Example commands to setup API key:\n\n";
  t += "     mycvn-console reseller:create -c 432432 -o YOUR_CONTACT_ID -l \"NAME cvn-console "
       "key\" -m SRS -m Admin -m Cloud -m DNS -m Server -m Job";
  for (const std::string& address : settings.AllowedSourceAddresses) t += " -i " + address;
  t += "\n     mycvn-console reseller:modify RESELLER_ID -a +/\n\n";
  out.write(t);
}

void configMissing(output::Sink& out, const Settings& settings, const std::string& version,
                   const std::string& path) {
  output::Banner(out, version);
  out.write("\n\033[91m Please create the config file: \033[0m" + path + "\n\n");
  PrintAPIHelp(out, settings, "\033[97m");
  out.write("\033[38;5;202m Configuration file structure:\n\033[0m\n");
  PrintConfigurationHelp(out, settings, "\033[97m", 2);
  PrintExampleConfig(out, settings, "\033[97m", 2);
  out.write("\n");
}

}  // namespace cvn::config
