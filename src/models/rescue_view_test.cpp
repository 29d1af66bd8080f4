/*
 * Checks that renderRescuePasswords writes only the entries held under the named server, and
 * writes nothing once that entry is removed or for a name never stored.
 */
#include "models/rescue_view.h"

#include <gtest/gtest.h>

namespace cvn::models {
namespace {

TEST(RescueView, RendersTheEntriesOfOneServer) {
  cache::RescuePasswords store;
  output::StringSink out;
  store.Put({"web1", "s3cret"});
  store.Put({"web2", "other"});
  renderRescuePasswords(out, store, "web1");
  EXPECT_EQ(out.str(), "The temporary rescue password for server web1 is: s3cret\n");
  // Clearing here lets the two empty checks below see only what the later renders wrote.
  out.clear();
  store.Remove("web1");
  renderRescuePasswords(out, store, "web1");
  EXPECT_EQ(out.str(), "");
  renderRescuePasswords(out, store, "web3");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace cvn::models
