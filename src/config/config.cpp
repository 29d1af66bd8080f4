#include "config/config.h"

namespace cvn::config {

std::vector<std::string> Config::GetStages() const {
  std::vector<std::string> names;
  for (const auto& [name, env] : Environments) names.push_back(name);
  return names;
}

}  // namespace cvn::config
