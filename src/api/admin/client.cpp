/*
 * Describes the admin client requests and replies as field tables and runs the two client calls
 * over the session. Each fields() builds its RecordInfo once and hands back the same object
 * afterwards; each entry pairs a member with a key and, for inputs, a parameter name. GetClient
 * chains three endpoints: the client record, the list of its contacts, then each contact in full,
 * copying the role flags from the list onto each full contact. ListClients is one list call that
 * hands its refusal policy to listRule.
 */
#include "api/admin/client.h"

#include "api/call.h"

namespace cvn::api::admin::client {

// The table lives in a function-local static, so it is built on the first call and reused; C++
// makes that first initialisation happen once even when threads race.
const RecordInfo& GetClientInput::fields() {
  static const RecordInfo info("GetClientInput",
                               {field<&GetClientInput::ClientID>("ClientID").param("client_id")});
  return info;
}

// The ClientID member goes out under the parameter client here, not client_id as in
// GetClientInput.
const RecordInfo& ListClientsContactsRequest::fields() {
  static const RecordInfo info(
      "ListClientsContactsRequest",
      {field<&ListClientsContactsRequest::ClientID>("ClientID").param("client")});
  return info;
}

const RecordInfo& GetClientContactInput::fields() {
  static const RecordInfo info(
      "GetClientContactInput",
      {field<&GetClientContactInput::ContactID>("ContactID").param("contact_id")});
  return info;
}

// All six filters use the filters[...] form with the omitempty flag, the same form the DNS and
// domain list calls use for their client and name filters.
const RecordInfo& ListClientsInput::fields() {
  using R = ListClientsInput;
  static const RecordInfo info(
      "ListClientsInput", {
                              field<&R::Name>("Name").param("filters[name],omitempty"),
                              field<&R::ClientID>("ClientID").param("filters[client_id],omitempty"),
                              field<&R::ParentID>("ParentID").param("filters[parent_id],omitempty"),
                              field<&R::Closed>("Closed").param("filters[closed],omitempty"),
                              field<&R::SortDir>("SortDir").param("filters[sort_dir],omitempty"),
                              field<&R::SortBy>("SortBy").param("filters[sort_by],omitempty"),
                          });
  return info;
}

// Only the ID and name of each listed client are read from the reply.
const RecordInfo& ListClientsResponse::fields() {
  static const RecordInfo info("ListClientsResponse",
                               {
                                   field<&ListClientsResponse::ClientID>("client_id"),
                                   field<&ListClientsResponse::Name>("name"),
                               });
  return info;
}

// Its keys are the first ten of Contact; its three role flags are the ones GetClient keeps.
const RecordInfo& GetClientContact::fields() {
  using R = GetClientContact;
  static const RecordInfo info("GetClientContact", {
                                                       field<&R::ContactID>("contact_id"),
                                                       field<&R::Title>("title"),
                                                       field<&R::FirstName>("firstname"),
                                                       field<&R::LastName>("lastname"),
                                                       field<&R::Username>("username"),
                                                       field<&R::Email>("email"),
                                                       field<&R::DefaultContact>("default_contact"),
                                                       field<&R::RoleAccounts>("role_accounts"),
                                                       field<&R::RoleDomains>("role_domains"),
                                                       field<&R::RoleTechnical>("role_technical"),
                                                   });
  return info;
}

// Adds the phone and mobile parts and the roles list to the listing's keys; GetClient overwrites
// its role flags with the listing's values.
const RecordInfo& Contact::fields() {
  using R = Contact;
  static const RecordInfo info("Contact", {
                                              field<&R::ContactID>("contact_id"),
                                              field<&R::Title>("title"),
                                              field<&R::FirstName>("firstname"),
                                              field<&R::LastName>("lastname"),
                                              field<&R::Username>("username"),
                                              field<&R::Email>("email"),
                                              field<&R::DefaultContact>("default_contact"),
                                              field<&R::RoleAccounts>("role_accounts"),
                                              field<&R::RoleDomains>("role_domains"),
                                              field<&R::RoleTechnical>("role_technical"),
                                              field<&R::PhoneCountry>("phone_cntry"),
                                              field<&R::PhoneArea>("phone_area"),
                                              field<&R::PhoneLocal>("phone_local"),
                                              field<&R::MobileCountry>("mobile_cntry"),
                                              field<&R::MobileArea>("mobile_area"),
                                              field<&R::MobileLocal>("mobile_local"),
                                              field<&R::Roles>("roles"),
                                          });
  return info;
}

// Contacts is the only field in this file given a separate storage name; the others take the
// reply's lowercase keys, with Parent read from parent_id.
const RecordInfo& GetClientResponse::fields() {
  using R = GetClientResponse;
  static const RecordInfo info("GetClientResponse",
                               {
                                   field<&R::ClientID>("client_id"),
                                   field<&R::Name>("name"),
                                   field<&R::PostalAddress>("postal_address"),
                                   field<&R::Suburb>("suburb"),
                                   field<&R::City>("city"),
                                   field<&R::PostCode>("postcode"),
                                   field<&R::Country>("country"),
                                   field<&R::Website>("website"),
                                   field<&R::Parent>("parent_id"),
                                   field<&R::ParentName>("parent_name"),
                                   field<&R::Contacts>("Contacts").storage("contacts"),
                               });
  return info;
}

namespace {

// Failures leave the list empty.
std::vector<GetClientContact> listContacts(const api::Client& session, const std::string& id) {
  // A failed call is not reported: the empty vector looks the same as a client with no contacts,
  // so GetClient then returns the client alone.
  auto listed = call<std::vector<GetClientContact>, GenericReturnResponse>(
      session, "account/contact/list_client_contacts.json", ListClientsContactsRequest{id});
  return listed ? std::move(*listed) : std::vector<GetClientContact>{};
}

}  // namespace

// Makes 2 + n requests for n listed contacts, one after another; only an error on the first
// request fails the whole call.
Result<GetClientResponse> Clients::GetClient(const std::string& clientId) const {
  auto client = call<GetClientResponse>(session, "account/client/get.json",
                                        GetClientInput{clientId}, {.refusal = refusalError});
  // Any error from the client record call is returned as is, before any contact is requested.
  if (!client) return client.error();

  // The contacts are listed by the ClientID in the reply, not by the clientId argument.
  for (const GetClientContact& listed : listContacts(session, client->ClientID)) {
    auto contact = call<Contact>(session, "account/contact/get_contact.json",
                                 GetClientContactInput{listed.ContactID});
    // A contact whose full record fails is left out rather than failing the client; with three
    // listed and one failing, two are returned.
    if (!contact) continue;
    // The listing, not the contact record, is the source of the roles.
    contact->RoleAccounts = listed.RoleAccounts;
    contact->RoleDomains = listed.RoleDomains;
    contact->RoleTechnical = listed.RoleTechnical;
    // Contacts is created when the first contact is added, so it stays unset, not an empty list,
    // when no contact is fetched.
    if (!client->Contacts) client->Contacts.emplace();
    client->Contacts->push_back(std::move(*contact));
  }
  return client;
}

Result<std::vector<ListClientsResponse>> Clients::ListClients(const ListClientsInput& input,
                                                              Refusals refusals) const {
  using T = std::vector<ListClientsResponse>;
  // The refusal policy reaches call only through listRule; with the default AsEmpty an undecodable
  // reply comes back as an empty list, not an error.
  return call<T, GenericReturnResponse>(session, "account/client/list_clients.json", input,
                                        listRule<T>(refusals));
}

}  // namespace cvn::api::admin::client
