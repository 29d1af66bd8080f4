#pragma once
// OrderedQueryString: a query-string builder that keeps the order in which names were first
// added, fed from the `param` tags of a request record.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/record.h"

namespace cvn::api {

class OrderedQueryString {
 public:
  // A name ending in ",omitempty" loses that ending and adds nothing when `value` is empty.
  // A name added twice keeps its first place and its last value.
  void Add(std::string name, std::string value);
  // The record's fields in declaration order, by their `param` tags; with a prefix the name
  // is "prefix[tag]". Integers always (0 too), optional values when present, texts by Add's
  // rule, nested records recursively with their name as prefix; other types are skipped.
  template <typename R>
  void AddStruct(const R& record, const std::string& prefix) {
    addRecord(R::fields(), &record, prefix);
  }
  void addRecord(const RecordInfo& info, const void* record, const std::string& prefix);
  // "name=value" pairs joined by "&", both escaped as in an HTML form.
  std::string Encode() const;

  bool has(const std::string& name) const { return values_.count(name) > 0; }
  std::string get(const std::string& name) const;
  // Stores a value; a name not yet present goes first in the order.
  void setFirst(const std::string& name, std::string value);
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> keys_;
};

// Escaping of an HTML form's query component: letters, digits and "-_.~" stay, a space is
// "+", every other byte "%XX" (upper-case hex).
std::string queryEscape(std::string_view text);

}  // namespace cvn::api
