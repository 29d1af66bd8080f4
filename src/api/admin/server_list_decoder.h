#pragma once
// A page of the server list decoded straight from the reply's text into its entries, with no
// document built in between: the priming reads hundreds of these pages, and building and
// freeing a document per page cost more than the parse itself.
//
// The rules are the record decoder's (api/record.h): keys matched without regard to case,
// unknown keys ignored, absent or null leaves a field empty, a wrong-typed value empties that
// one field and is reported while the rest still decodes. A key given twice counts once, by
// its last value.
#include <optional>
#include <string_view>

#include "api/admin/server.h"
#include "util/result.h"

namespace cvn::api::admin::server {

struct DecodedServerPage {
  ServerPage page;
  // The first wrong-typed value inside the list, worded as the record decoder words it. A page
  // with one is not garbled: its entries keep every other field.
  std::optional<Error> entryError;
};

// The page in `body`: a body that is no JSON, or whose list is no list, is garbled (Garbled
// set, no entries); an envelope without a list has no entries.
DecodedServerPage decodeServerPage(std::string_view body);

namespace detail {
// The same through nlohmann's parser alone: what decodeServerPage falls back on when its own
// reader gives up.
DecodedServerPage decodeServerPageWithNlohmann(std::string_view body);
}  // namespace detail

}  // namespace cvn::api::admin::server
