#pragma once

namespace cvn::api {

// Whether a list operation whose contract reads a refusal as an empty list keeps to that
// (completion wants nothing offered) or reports it (a view must never show a refused list as
// an empty one).
enum class Refusals { AsEmpty, Reported };

}  // namespace cvn::api
