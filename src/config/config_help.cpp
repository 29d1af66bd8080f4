/*
 * Builds the help texts about the configuration file, each function assembling its whole text in
 * one string and handing it to the sink in a single write. configMissing puts the others in order
 * after the banner: the API key requirements, then the file structure, then an example. Each piece
 * takes the colour it uses for headings. The indent applies only to headings and some description
 * lines, never to the example's YAML lines, so the example stays a file the reader takes as
 * printed.
 */
#include "config/config_help.h"

#include "output/banner.h"
#include "output/colours.h"

namespace cvn::config {

namespace colours = output::colours;

void PrintConfigurationHelp(output::Sink& out, const Settings& settings, const std::string& colour,
                            int indent) {
  // A negative indent is clamped to zero instead of being cast to a huge size_t. For example, -3
  // gives an empty prefix and 2 gives two spaces.
  const std::string i(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  std::string t;
  t += i + "The configuration file for this application should be created in " +
       "~/.cvn-console/config.yml, and is \n" + i + "a simple yaml document described below.\n";
  // Headings take the caller's colour, while item names always take white and are followed by a
  // reset. The help test finds item names by this white-then-reset shape.
  t += colour + "\n" + i + "Configuration Items:" + colours::Reset + "\n";
  t += colours::White + "\n" + i + "version:" + colours::Reset + "\n";
  // Descriptions of the top-level items have a fixed four-space indent that ignores `indent`.
  t += "    This is the version of the configuration file you're using, at the moment this should "
       "be 1. The purpose\n    of this is to allow me to automatically migrate configuration "
       "files forward to prevent upgrades from\n    breaking things.\n";
  t += colours::White + "\n" + i + "ssh-key:" + colours::Reset + "\n";
  t += "    The ssh-key allows you to pin a specific private key to the application. For example: "
       "'~/.ssh/id_rsa` this\n    ensures you always use the correct key.\n\n    If the item is "
       "missing, or empty ssh will be allowed to select its own private key. A key\n    that "
       "does not exist stops the console at start, so leave the item out until the key is "
       "there.\n";
  t += colours::White + "\n" + i + "auto-update:" + colours::Reset + "\n";
  t += "    Whether a newer version found at start is installed for the next start, the value may "
       "be either true (the\n    default), or false (it is only reported; `version check force` "
       "still installs).\n";
  t += colours::White + "\n" + i + "hide-banner:" + colours::Reset + "\n";
  t += "    Hides the startup banner and displays a string instead, the value may be either true, "
       "or false.\n";
  t += colours::White + "\n" + i + "environments:" + colours::Reset + "\n";
  // Lines in the environments block put `i` in front of their fixed spaces. With indent 2, the url
  // line starts after six spaces and its description after ten.
  t += i +
       "    Environments are different MyCvn instances you may want to connect too. The only "
       "required environment is\n" +
       i +
       "    'production'. You can setup as many environments as you like eg: production, "
       "staging, dev, etc.\n\n" +
       i + "    Each environment must have the following two items:\n";
  t += colours::White + "\n" + i + "    url:" + colours::Reset + "\n";
  t += i + "        The url to the API server, eg: '" + settings.ExampleProductionURL + "'\n";
  t += colours::White + "\n" + i + "    api-key:" + colours::Reset + "\n";
  t += i + "        The API key to use for API requests.\n";
  out.write(t);
}

void PrintExampleConfig(output::Sink& out, const Settings& settings, const std::string& colour,
                        int indent) {
  const std::string i(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  std::string t = colour + "\n" + i + "Example Configuration:\n" + colours::Reset + "\n";
  // The key stays commented: one named that does not exist stops the console.
  t += "version: 1\n# ssh-key: ~/.ssh/id_rsa\nauto-update: true\nenvironments:\n";
  // Each api-key is the non-empty placeholder API_KEY, so the printed example also passes the
  // empty-key check made when loading.
  t += "  production:\n    url: " + settings.ExampleProductionURL + "\n    api-key: API_KEY\n";
  t += "  staging:\n    url: " + settings.ExampleStagingURL + "\n    api-key: API_KEY\n";
  t += "  dev:\n    url: " + settings.ExampleDevelopmentURL + "\n    api-key: API_KEY\n";
  t += "\n";
  out.write(t);
}

void PrintAPIHelp(output::Sink& out, const Settings& settings, const std::string& colour) {
  std::string t = colour + "API Key Requirements:\n" + colours::Reset + "\n";
  t += "   The API Key must have the ClientID of 432432, and have access to the following "
       "modules:\n\n";
  // Modules are listed one per line in this order, while the example command below names them in a
  // different order.
  for (const char* module : {"Admin", "Cloud", "DNS", "Job", "Server", "SRS"}) {
    t += std::string("    - ") + module + "\n";
  }
  t += "\n   Example commands to setup API key:\n\n";
  t += "     mycvn-console reseller:create -c 432432 -o YOUR_CONTACT_ID -l \"NAME cvn-console "
       "key\" -m SRS -m Admin -m Cloud -m DNS -m Server -m Job";
  // Each allowed source address adds one -i flag, in the order Settings lists them. An empty list
  // leaves the command without any.
  for (const std::string& address : settings.AllowedSourceAddresses) t += " -i " + address;
  t += "\n     mycvn-console reseller:modify RESELLER_ID -a +/\n\n";
  out.write(t);
}

void configMissing(output::Sink& out, const Settings& settings, const std::string& version,
                   const std::string& path) {
  // Output order is banner, file location, API key needs, structure, example, then a closing blank
  // line. The orange structure heading has no indent, but the two blocks after it are indented by
  // 2.
  output::Banner(out, version);
  out.write("\n" + colours::BrightRed + " Please create the config file: " + colours::Reset + path +
            "\n\n");
  PrintAPIHelp(out, settings, colours::White);
  out.write(colours::Orange + " Configuration file structure:\n" + colours::Reset + "\n");
  PrintConfigurationHelp(out, settings, colours::White, 2);
  PrintExampleConfig(out, settings, colours::White, 2);
  out.write("\n");
}

}  // namespace cvn::config
