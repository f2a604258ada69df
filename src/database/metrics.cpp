// Metric events. The summary visits every row on each call and applies datetime() to each
// created_at; the table has no retention, so this grows with use.
#include "database/metrics.hpp"

#include "database/schema.hpp"
#include "util/utf8.hpp"

namespace quorvel::database {

VoidResult record_metric_event_for_runtime(StoreDir const& store, std::string_view kind, std::optional<std::string> const& metadata)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto const trimmed = util::trim_unicode_white_space(kind);
    // The check looks at the trimmed text, so a kind made only of white space is refused too, and
    // " open " and "open" are later counted as one kind.
    if (trimmed.empty())
        return fail("metric kind must not be empty");

    // id and created_at are left out so that the table's own AUTOINCREMENT and CURRENT_TIMESTAMP
    // fill them.
    auto statement = connection->prepare("INSERT INTO metrics_events (kind, metadata) VALUES (?1, ?2)");
    if (!statement)
        return fail("failed to insert metric event: " + statement.error().message);
    statement->bind(1, trimmed).bind(2, metadata);
    auto done = statement->step();
    if (!done)
        return fail("failed to insert metric event: " + done.error().message);
    return {};
}

Result<std::vector<MetricSummary>> summarize_metrics_for_runtime(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    // One pass gives both counts, as the CASE turns each row into 1 or 0 for the sum. datetime()
    // brings both sides to the same text form, so comparing texts compares times: at 12:00:00 on
    // the 8th, an event from 12:00:00 on the 1st counts and one from 11:59:59 does not. A
    // created_at that SQLite cannot read becomes NULL and falls to ELSE, so it still counts in
    // total.
    auto statement = connection->prepare("SELECT kind, COUNT(*) AS total,"
                                         " COALESCE(SUM(CASE WHEN datetime(created_at) >= datetime('now', '-7 days') THEN 1 ELSE 0 END), 0) AS last_7d"
                                         " FROM metrics_events GROUP BY kind ORDER BY kind");
    if (!statement)
        return fail("failed to prepare metrics summary statement: " + statement.error().message);

    std::vector<MetricSummary> summaries;
    // `first` only picks the error text: a failure before any row is a failed query, a later one a
    // failed row.
    for (bool first = true;; first = false) {
        auto row = statement->step();
        if (!row)
            return fail((first ? "failed to query metrics summary: " : "failed to map metrics summary row: ") + row.error().message);
        if (!*row)
            break;
        // Checked before reading because SQLite converts mismatched values silently; a kind stored
        // as a BLOB, for example, keeps that type in a TEXT column.
        if (statement->column_type(0) != ColumnType::Text || statement->column_type(1) != ColumnType::Integer
            || statement->column_type(2) != ColumnType::Integer)
            return fail("failed to map metrics summary row: unexpected column type");
        summaries.push_back({ statement->column_text(0), statement->column_int64(1), statement->column_int64(2) });
    }
    return summaries;
}

}
