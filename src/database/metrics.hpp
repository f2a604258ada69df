// The local log of usage-metric events and its per-kind summary. Events stay in the database
// (no retention, nothing is sent anywhere); clearing tasks leaves them.
#pragma once

#include "database/store_dir.hpp"
#include "database/task.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::database {

// Stores one event of `kind` (trimmed of Unicode white space) with `metadata` kept verbatim
// (NULL when absent); created_at is SQLite's CURRENT_TIMESTAMP ("YYYY-MM-DD HH:MM:SS", UTC).
// The store is opened first, so even a refused kind creates the directory and the file.
// Errors: "metric kind must not be empty"; "failed to insert metric event: " and the cause.
[[nodiscard]] VoidResult record_metric_event_for_runtime(StoreDir const& store, std::string_view kind,
    std::optional<std::string> const& metadata);

// One row per kind that has events, ordered by kind in byte order: all its events and those at
// most seven days (to the second, UTC) old.
// Errors (each with the cause): "failed to prepare metrics summary statement: ", "failed to
// query metrics summary: ", "failed to map metrics summary row: ".
[[nodiscard]] Result<std::vector<MetricSummary>> summarize_metrics_for_runtime(StoreDir const& store);

}
