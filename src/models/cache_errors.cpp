/*
 * Turns the failure values the cache hands back into console lines. Most get an "ERROR: " prefix
 * through errorLine, and table failures name the verb and the store. A damaged database gets a
 * line telling the operator to run `cache flush`. Each function writes only to the sink it is
 * given, and logInitializeOutcome chooses between the damage line and the table lines.
 */
#include "models/cache_errors.h"

namespace cvn::models {

namespace {

void errorLine(output::Sink& sink, const Error& error) {
  sink.write("ERROR: " + error.text() + "\n");
}

void tableLines(output::Sink& log, const std::string& verb,
                const std::vector<cache::TableFailure>& failures) {
  for (const cache::TableFailure& f : failures) {
    log.write("ERROR: Unable to " + verb + " " + f.store + " cache tables: " + f.error.text() +
              "\n");
  }
}

}  // namespace

void logStoreError(output::Sink& log, const Status& status) {
  if (!status) errorLine(log, status.error());
}

void logStoreErrors(output::Sink& log, const cache::Failures& failures) {
  for (const Error& error : failures) errorLine(log, error);
}

std::string listStoreFailureLine(const cache::ListStoreFailure& failure) {
  // Only the removal step has its own wording, without the "ERROR: " prefix; inserts, indexes and
  // any other step fall through to the plain error line.
  if (failure.step == cache::ListStoreFailure::Step::RemoveExpired) {
    return "Unable to remove expired items: " + failure.error.text();
  }
  return "ERROR: " + failure.error.text();
}

void logListStoreFailure(output::Sink& log, const cache::ListStoreFailure& failure) {
  log.write(listStoreFailureLine(failure) + "\n");
}

void logListStoreFailures(output::Sink& log, const std::vector<cache::ListStoreFailure>& failures) {
  for (const cache::ListStoreFailure& failure : failures) logListStoreFailure(log, failure);
}

void logCreateFailures(output::Sink& log, const std::vector<cache::TableFailure>& failures) {
  tableLines(log, "create", failures);
}

void logDropFailures(output::Sink& log, const std::vector<cache::TableFailure>& failures) {
  tableLines(log, "drop", failures);
}

void logInitializeFailures(output::Sink& log,
                           const Result<std::vector<cache::TableFailure>>& outcome) {
  // A failed outcome, such as a missing lock, writes nothing; only a successful outcome's
  // per-store failures are listed.
  if (outcome) logCreateFailures(log, *outcome);
}

std::string damageLine(const cache::Damage& damage) {
  return "ERROR: The cache database " + damage.file + " is damaged: " + damage.error.text() +
         ". Run `cache flush` to set it aside and start a fresh one.";
}

void logInitializeOutcome(output::Sink& log, const cache::Cache& cache,
                          const Result<std::vector<cache::TableFailure>>& outcome) {
  // The damage line needs both a failed outcome and recorded damage. A failed outcome without
  // damage goes on to logInitializeFailures, which then prints nothing.
  if (auto damage = cache.damage(); !outcome && damage) {
    log.write(damageLine(*damage) + "\n");
    return;
  }
  logInitializeFailures(log, outcome);
}

void printReadError(output::Sink& out, const std::optional<Error>& error) {
  if (error) errorLine(out, *error);
}

}  // namespace cvn::models
