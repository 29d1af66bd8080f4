/*
 * Maps each coloured DNS record type to its colour code.
 */
#include "views/record_colours.h"

#include "output/colours.h"

namespace cvn::views {

const std::map<std::string, std::string, std::less<>>& RecordTypeColours() {
  namespace colours = output::colours;
  // The function-local static is built on the first call and shared by all callers. std::less<>
  // allows lookups by string_view or const char* without building a std::string.
  static const std::map<std::string, std::string, std::less<>> byType = {
      {"A", colours::Green},  {"AAAA", colours::Green}, {"CNAME", colours::Magenta},
      {"MX", colours::Cyan},  {"NS", colours::Yellow},  {"SOA", colours::Red},
      {"SRV", colours::Blue},
  };
  return byType;
}

}  // namespace cvn::views
