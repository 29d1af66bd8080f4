#pragma once
// The info model of one IP address: its control-panel record, the geolocation the API holds
// for it and the staff notes attached to it, with adding a note and the view of all three.
#include <string>

#include "api/admin/ip.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::ip {

using api::admin::ip::InfoResponse;

// Owned by the command that built it; `context` must outlive it.
class Info {
 public:
  std::string Address;
  // Replaced as a whole by every fetch and every note added.
  InfoResponse Data;

  static Result<Info> NewInfo(Context& context, const std::string& address);

  // On error Data is left empty and the error returned.
  Status get();
  // Adds a staff note; Data becomes the record the API answers with.
  Status AddNote(const std::string& note);
  // The info view on the console log.
  void Render() const;
  // Data as one JSON line on standard output.
  void RenderJSON() const;

 private:
  Context* context_ = nullptr;
};

// Word wrapping for notes: the words (split at any white space) joined by single spaces, a
// new line started before a word that would take the line past `width`. The joining space
// is not counted, so a line can reach width + 1; a longer word stands alone, unbroken. A
// width of 0 or less, or text without words, gives the text back unchanged.
std::string wrapString(const std::string& text, int width);

}  // namespace cvn::models::ip
