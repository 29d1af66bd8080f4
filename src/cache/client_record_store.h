#pragma once
// `cl`: full client records with their contacts, by client id. The column list is open:
// every field is kept.
#include "api/admin/client.h"
#include "cache/document.h"
#include "cache/record_store.h"

namespace cvn::cache {

struct ClientRecordTraits {
  using Record = api::admin::client::GetClientResponse;
  static constexpr const char* kSuffix = "client";
  static constexpr const char* kIdKey = "client_id";
  static constexpr bool kByName = false;
  static constexpr bool kStrictErrors = true;
  static void trim(Document&) {}
};

// Get gives the record of a client id given as decimal text. Unlike the other stores, an id
// that is not one and a failing query come back as the error.
using ClientRecordStore = RecordStore<ClientRecordTraits>;

}  // namespace cvn::cache
