#pragma once
// The colour of each DNS record type that has one; views pick a fall-back for the rest.
#include <functional>
#include <map>
#include <string>

namespace cvn::views {

const std::map<std::string, std::string, std::less<>>& RecordTypeColours();

}  // namespace cvn::views
