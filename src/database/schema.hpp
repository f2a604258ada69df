// The store's tables and their additive migration. Every store operation starts with
// open_store: a fresh connection whose schema is brought up to date before any data is touched.
#pragma once

#include "database/connection.hpp"
#include "database/store_dir.hpp"
#include "util/result.hpp"

namespace quorvel::database {

// Creates what is missing of the tables `tasks` and `metrics_events` and their two indexes,
// then appends any of the columns sort_order, recurrence, ink, completed_at and priority that an
// older `tasks` table lacks (existing rows take the column's default). Runs outside any
// transaction and stops at the first failure; columns added before it stay added.
// Errors (each followed by SQLite's description): "failed to initialize database schema: ",
// "failed to inspect schema: ", "failed to query schema info: ", "failed to iterate schema
// info: ", "failed to read schema column: ", "failed to add <column> column: ".
[[nodiscard]] VoidResult init_schema(Connection& connection);

// establish_connection_for_runtime followed by init_schema; the first error of either, unchanged.
[[nodiscard]] Result<Connection> open_store(StoreDir const& store);

}
