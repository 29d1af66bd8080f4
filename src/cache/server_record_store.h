#pragma once
// `svr`: full server records by id, looked up by name. The column list is open, so every
// field is kept, except the product's attributes: the nested product list is closed.
#include "api/admin/server.h"
#include "cache/document.h"
#include "cache/record_store.h"

namespace cvn::cache {

struct ServerRecordTraits {
  using Record = api::admin::server::GetServerResponse;
  static constexpr const char* kSuffix = "server";
  static constexpr const char* kIdKey = "id";
  static constexpr bool kByName = true;
  static constexpr bool kStrictErrors = false;
  static void trim(Document& doc) {
    if (!doc.is_object()) return;
    auto product = doc.find("product");
    if (product != doc.end())
      keepOnly(*product, {"product_id", "group_id", "code", "type", "name"});
  }
};

// Get gives the record of a name; a failing query finds nothing and carries no error.
using ServerRecordStore = RecordStore<ServerRecordTraits>;

}  // namespace cvn::cache
