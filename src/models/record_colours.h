#pragma once
// The record type colours moved to views/record_colours.h; this name stays until every user
// includes that one.
#include "views/record_colours.h"

namespace cvn::models {

using views::RecordTypeColours;

}  // namespace cvn::models
