#pragma once
// Phone numbers of a client's contacts as the client view shows them.
#include <string>

#include "api/admin/client.h"

namespace cvn::models {

// A phone number from country code, area code and local number: "-" when area and local
// are both empty, else "a l" or, with a country code, "(+c) a l" (an empty part keeps its
// blank).
std::string renderPhone(const std::string& country, const std::string& area,
                        const std::string& local);

// The contact's phone and mobile numbers, by renderPhone.
std::string GetPhone(const api::admin::client::Contact& contact);
std::string GetMobile(const api::admin::client::Contact& contact);

}  // namespace cvn::models
