#pragma once
#include <optional>
#include <string>

#include "output/sink.h"

namespace cvn::output {

// The start-up banner: the one-line form when hideBanner is present and true, otherwise the
// block lettering with the version line.
void Banner(Sink& out, const std::string& version, std::optional<bool> hideBanner = std::nullopt);

}  // namespace cvn::output
