/*
 * Records metric events through the runtime functions and checks them in the table itself with raw
 * SQL. The summary test goes the other way, inserting rows by SQL to control their age, which the
 * recording function does not let a caller choose.
 */
#include "database/metrics.hpp"

#include "database/store_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::database;

class Metrics : public quorvel::testing::StoreTest { };

TEST_F(Metrics, BlankKindIsRefusedAfterTheStoreIsOpened)
{
    // The last kind mixes a tab, an ideographic space in UTF-8 and a line break, so trimming only
    // ASCII blanks would let it through.
    for (char const* kind : { "", "   ", "\t\xE3\x80\x80\n" }) {
        SCOPED_TRACE(testing::PrintToString(kind));
        auto recorded = record_metric_event_for_runtime(store(), kind, "{}");
        ASSERT_FALSE(recorded);
        EXPECT_EQ(recorded.error().message, "metric kind must not be empty");
    }
    // The refusal comes after opening, so the database file exists while the table stays empty.
    EXPECT_TRUE(std::filesystem::exists(database_file()));
    EXPECT_TRUE(raw_query("SELECT * FROM metrics_events").empty());
}

TEST_F(Metrics, EventsKeepTheTrimmedKindAndTheMetadataVerbatim)
{
    // Without metadata the column holds an SQL NULL, which raw_query gives back as the text
    // "NULL".
    ASSERT_TRUE(record_metric_event_for_runtime(store(), "  task_created \n", std::nullopt));
    ASSERT_TRUE(record_metric_event_for_runtime(store(), "palette_opened", R"({"b":1,"a":" x "})"));
    auto const rows = raw_query("SELECT kind, metadata, created_at FROM metrics_events ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "task_created");
    EXPECT_EQ(rows[0][1], "NULL");
    EXPECT_EQ(rows[1][0], "palette_opened");
    EXPECT_EQ(rows[1][1], R"({"b":1,"a":" x "})");
    // The pattern has to cover the whole value, so a "T" separator, fractions or a zone suffix
    // would fail.
    EXPECT_TRUE(std::regex_match(rows[1][2], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << rows[1][2];
}

TEST_F(Metrics, SummaryCountsAllAndTheLastSevenDaysPerKindInByteOrder)
{
    auto empty = summarize_metrics_for_runtime(store());
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->empty());

    // Times are set relative to SQLite's own clock, well away from the seven-day edge.
    raw_execute(R"sql(
        INSERT INTO metrics_events (kind, created_at) VALUES
          ('task_created', datetime('now')),
          ('task_created', datetime('now', '-6 days', '-23 hours')),
          ('task_created', datetime('now', '-8 days')),
          ('beta', datetime('now', '-30 days')),
          ('Zeta', datetime('now')),
          ('Task_created', datetime('now', '-1 hours'));
    )sql");
    auto summary = summarize_metrics_for_runtime(store());
    ASSERT_TRUE(summary) << summary.error().message;
    // Capitals sort before small letters in byte order, and kinds differing only in case stay
    // apart. Of the three task_created rows, the one from 8 days ago is outside the week, giving 3
    // and 2; beta is listed even with no recent event.
    EXPECT_EQ(*summary, (std::vector<MetricSummary> {
                            { "Task_created", 1, 1 },
                            { "Zeta", 1, 1 },
                            { "beta", 1, 0 },
                            { "task_created", 3, 2 },
                        }));
}

}
