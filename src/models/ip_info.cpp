#include "models/ip_info.h"

#include "api/session.h"
#include "output/colours.h"
#include "output/json_line.h"
#include "output/table.h"
#include "util/strings.h"

namespace cvn::models::ip {

namespace colours = output::colours;

namespace {

constexpr int kColumnWidth = 30;
constexpr int kLabelWidth = 16;
constexpr int kNoteWidth = 80;

std::string orNA(const std::string& value) {
  return value.empty() ? "N/A" : value;
}

// The labelled lines of a section are cyan at the section's label width.
void startSection(output::FormatSettings& format) {
  format.LabelColour = colours::Cyan;
  format.LabelWidth = kLabelWidth;
}

void renderMyCvn(const api::admin::ip::MyCvnData& my, output::Column& column,
                 output::FormatSettings& format) {
  column.Heading("MyCvn:");
  startSection(format);
  column.String("Status", orNA(my.Status));
  column.String("Reverse DNS", orNA(my.ReverseDns));
  bool inVlan = !my.VlanId.empty();
  column.String("Reserved", !inVlan ? "N/A" : my.Reserved ? "Yes" : "No");
  // The grey of these three values runs on to the end of the line.
  column.String("Vlan", !inVlan ? "N/A" : my.VlanLabel + colours::Grey + " vlan id: " + my.VlanId);
  column.String("Network", my.NetworkAddr.empty() ? "N/A"
                                                  : my.NetworkLabel + colours::Grey +
                                                        " network addr: " + my.NetworkAddr);
  column.String("Client", my.ClientId.empty()
                              ? "N/A"
                              : my.ClientName + colours::Grey + " client id: " + my.ClientId);
}

void renderIpInfo(const api::admin::ip::InfoData& info, output::Column& column,
                  output::FormatSettings& format) {
  column.Heading("");
  column.Heading("IP Info:");
  startSection(format);
  column.String("Country", info.Country);
  column.String("Region", info.Region);
  column.String("City", info.City);
  column.String("Organization", info.Organization);
  column.String("Hostname", info.Hostname);
  column.String("Timezone", info.Timezone);
}

void renderNotes(const std::vector<api::admin::ip::Note>& notes, output::Column& column,
                 output::FormatSettings& format) {
  column.Heading("");
  column.Heading("Notes:");
  startSection(format);
  // The note stands on its own lines under its label.
  for (const auto& note : notes) {
    column.String(note.DateAdded + " by " + note.CreatedBy,
                  "\n" + wrapString(note.Note, kNoteWidth) + "\n");
  }
}

}  // namespace

Result<Info> Info::NewInfo(Context& context, const std::string& address) {
  Info model;
  model.context_ = &context;
  model.Address = address;
  if (Status fetched = model.get(); !fetched) return fetched.error();
  return model;
}

Status Info::get() {
  Data = {};
  auto session = api::GetSession(context_->apiContext(), "admin");
  if (!session) return Error("no admin session");
  auto info = api::admin::ip::New(*session).Info(Address);
  if (!info) return info.error();
  Data = std::move(info).value();
  return Status::Ok();
}

Status Info::AddNote(const std::string& note) {
  Data = {};
  auto session = api::GetSession(context_->apiContext(), "admin");
  if (!session) return Error("no admin session");
  auto info = api::admin::ip::New(*session).AddNote(Address, note);
  if (!info) return info.error();
  Data = std::move(info).value();
  return Status::Ok();
}

void Info::Render() const {
  Context& ctx = *context_;
  ctx.log.write(colours::Yellow + "Showing information for address: " + Address + "\n" +
                colours::Reset + "\n");
  output::Table table(ctx.streams(), kColumnWidth);
  renderMyCvn(Data.MyCvn, table.AddRow().AddColumn(kLabelWidth), ctx.format);
  renderIpInfo(Data.IpInfo, table.AddRow().AddColumn(kLabelWidth), ctx.format);
  if (Data.Notes && !Data.Notes->empty()) {
    renderNotes(*Data.Notes, table.AddRow().AddColumn(kLabelWidth), ctx.format);
  }
  table.Render();
  ctx.log.write("\n");
}

void Info::RenderJSON() const {
  output::writeJsonLine(*context_->out, api::toJson(Data));
}

std::string wrapString(const std::string& text, int width) {
  std::vector<std::string> words = util::fields(text);
  if (width <= 0 || words.empty()) return text;
  std::string out;
  size_t lineLength = 0;
  bool first = true;
  for (const std::string& word : words) {
    if (static_cast<size_t>(width) < lineLength + word.size()) {
      if (!first) out += '\n';
      lineLength = word.size();
    } else {
      if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      lineLength += word.size();
    }
    out += word;
    first = false;
  }
  return out;
}

}  // namespace cvn::models::ip
