/*
 * Table tests for how Error shows its message to the operator and how errors compare.
 */
#include "util/result.h"

#include <gtest/gtest.h>

namespace cvn {
namespace {

TEST(ErrorDisplay, ErrorsAreShapedPlainOnesShownAsSent) {
  struct Case {
    Error error;
    std::string shown;
  };
  // ß, an invalid byte and the empty message have nothing upperFirst changes, so they only gain
  // the full stop; plain errors come back exactly as given.
  const Case cases[] = {
      {Error("server web1 is not found in this region"),
       "Server web1 is not found in this region."},
      // A message that ends in a full stop gets another.
      {Error("client 31337 is closed."), "Client 31337 is closed.."},
      {Error("élan refused"), "Élan refused."},
      {Error("ßig"), "ßig."},
      {Error("\xff"
             "bad"),
       "\xff"
       "bad."},
      {Error(""), "."},
      {Error::Plain("client 31337 is closed."), "client 31337 is closed."},
      {Error::Plain(""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.shown) << c.error.text();
}

TEST(ErrorDisplay, ErrorsCompareByMessage) {
  // Equality ignores the plain flag but not letter case.
  EXPECT_EQ(Error("Not found"), Error::Plain("Not found"));
  EXPECT_FALSE(Error("Not found") == Error("not found"));
}

}  // namespace
}  // namespace cvn
