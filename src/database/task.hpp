// The task record shared by the store, the commands, the export file and the page, and the
// metric summary row. Plain values: no behaviour beyond the defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::database {

inline std::string default_recurrence() { return "none"; }
inline std::string default_priority() { return "next"; }

// One task. The member order is the key order of every JSON form of the record and the column
// order in which the store selects and inserts.
struct Task {
    std::string id;                         // a version-4 UUID when the store made it; any text otherwise
    std::string title;                      // as stored, not trimmed
    std::optional<std::string> due_date;    // ISO 8601 text as the page wrote it; empty = undated
    bool is_completed { false };
    std::optional<std::string> completed_at; // RFC 3339 UTC when completed by the store
    std::string created_at;                 // RFC 3339 UTC when created by the store
    std::int64_t sort_order { 0 };          // manual order key of open undated tasks
    std::string recurrence { default_recurrence() }; // recurrence identifier, stored verbatim
    std::optional<std::string> ink;         // ink identifier, stored verbatim; empty = no ink
    std::string priority { default_priority() };     // "now", "next" or "later"

    bool operator==(Task const&) const = default;
};

// One row of the metric summary: all events of a kind and those of the last seven days.
struct MetricSummary {
    std::string kind;
    std::int64_t total { 0 };
    std::int64_t last_7d { 0 };

    bool operator==(MetricSummary const&) const = default;
};

}
