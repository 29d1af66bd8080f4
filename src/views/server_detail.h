#pragma once
// The detail view of a server: two columns of identity, client, network, product and
// resources, then its addresses and partitions, the hypervisor a virtual server runs on and
// the container counts of a container host; for hypervisors, their volume groups and number
// of children below. Drawn from one gathered value; script mode prints the record alone.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "output/sink.h"
#include "output/streams.h"
#include "output/table.h"
#include "views/containers.h"

namespace cvn::views {

using api::admin::server::GetServerResponse;
using api::admin::server::IP;
using api::admin::server::ListVolumeGroupsResponse;

// Everything the detail view of one server shows.
struct ServerDetail {
  // The record, from the API or the cache; absent when neither had it.
  std::optional<GetServerResponse> server;
  // A virtual server's hypervisor, when its record could be had.
  std::optional<GetServerResponse> parent;
  // A container host's containers by type, when its stacks could be listed.
  std::optional<ContainerCounts> containers;
  // Stacks of a container host whose compose documents do not read.
  std::vector<UnreadableStack> unreadable;
  // A hypervisor's volume groups (absent: they could not be fetched) and number of children.
  std::optional<std::vector<ListVolumeGroupsResponse>> volumeGroups;
  size_t children = 0;
  // A part the view shows could not be fetched: the view leaves it out (and ends at the
  // volume groups' heading without them).
  bool incomplete = false;
};

void makeTerminalSafe(ServerDetail& detail);

// "UNAVAILABLE: The server does not exist in cache." on the console log.
void renderServerUnavailable(const output::Streams& streams);

// The detail view on the console log; the UNAVAILABLE line without a record.
void renderServerDetail(const output::Streams& streams, const ServerDetail& detail);
// The record as one JSON line; nothing without a record.
void renderServerDetailJson(output::Sink& out, const ServerDetail& detail);

// The blocks of the detail view, each appended to one table column; they set the label
// colour in `format` as they go.
void renderIPAddresses(const GetServerResponse& server, output::FormatSettings& format,
                       output::Column& column);
void renderDisks(const GetServerResponse& server, output::FormatSettings& format,
                 output::Column& column);
void renderContainers(const ContainerCounts& counts, output::FormatSettings& format,
                      output::Column& column);
// The hypervisor `parent` that the server runs on.
void renderHypervisor(const GetServerResponse& parent, output::FormatSettings& format,
                      output::Column& column);

// A server's primary address, for scripts above all.
struct ServerAddress {
  std::string address;
};

void makeTerminalSafe(ServerAddress& value);
// "IP: <address>" on the console log.
void renderServerAddress(const output::Streams& streams, const ServerAddress& value);
// The address alone and a line break: all a script captures.
void renderServerAddressLine(output::Sink& out, const ServerAddress& value);

// --- What the view reads from a record ---------------------------------------------------

// "VPS" or "High Performance Virtual Server", exactly.
bool isVirtualServer(const GetServerResponse& server);
// "Domain0" or "Proxmox Hypervisor", exactly.
bool isHypervisor(const GetServerResponse& server);
// Display names of the known attribute codes, in record order, joined with ", ".
std::string generateAttributes(const GetServerResponse& server);
// The record's tags joined with ", ".
std::string generateTags(const GetServerResponse& server);

// The kinds of an address from the bits of its ip_type ("5": "Standard, Backup"); empty when
// ip_type is no number or has none of the known bits.
std::string GetType(const IP& ip);

// A hypervisor's core split, held as a JSON object in its `core` text.
struct Cores {
  std::string Host;
  std::string Floating;
  std::string Dedicated;
  static const api::RecordInfo& fields();
};

// The fields of `core` that decode; a text that is no JSON object leaves them all empty.
Cores decodeCores(const std::string& core);

}  // namespace cvn::views
