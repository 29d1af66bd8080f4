#pragma once
// The lines by which the console reports what the cache could not do. The cache hands its
// failures back as values; these put them on the console log (writes, tables, the bulk store)
// or on standard output (reads), as the operator has always seen them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "output/sink.h"
#include "util/result.h"

namespace cvn::models {

// "ERROR: " + the error's text.
void logStoreError(output::Sink& log, const Status& status);
void logStoreErrors(output::Sink& log, const cache::Failures& failures);
// "ERROR: " + text, or "Unable to remove expired items: " + text for the removal of the
// servers gone from the list (without the newline).
std::string listStoreFailureLine(const cache::ListStoreFailure& failure);
// That line on the log.
void logListStoreFailure(output::Sink& log, const cache::ListStoreFailure& failure);
void logListStoreFailures(output::Sink& log, const std::vector<cache::ListStoreFailure>& failures);
// "ERROR: Unable to create <store> cache tables: " + text, one line per store.
void logCreateFailures(output::Sink& log, const std::vector<cache::TableFailure>& failures);
// "ERROR: Unable to drop <store> cache tables: " + text, one line per store.
void logDropFailures(output::Sink& log, const std::vector<cache::TableFailure>& failures);
// Initialize's outcome: only the stores' failures are shown; a missing lock or database is
// left to the stores, which then find nothing.
void logInitializeFailures(output::Sink& log,
                           const Result<std::vector<cache::TableFailure>>& outcome);

// "ERROR: The cache database <file> is damaged: <error>. Run `cache flush` to set it aside
// and start a fresh one." (without the newline).
std::string damageLine(const cache::Damage& damage);
// Initialize's outcome as start-up reports it: a damaged database file says how to heal it;
// otherwise as logInitializeFailures.
void logInitializeOutcome(output::Sink& log, const cache::Cache& cache,
                          const Result<std::vector<cache::TableFailure>>& outcome);

// "ERROR: " + the error's text when the read was cut short.
void printReadError(output::Sink& out, const std::optional<Error>& error);
// What a read found, after its error (if any) was printed.
template <typename T>
T found(output::Sink& out, cache::Found<T> read) {
  printReadError(out, read.error);
  return std::move(read.value);
}

}  // namespace cvn::models
