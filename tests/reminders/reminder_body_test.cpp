// The notification body: local time of the machine's zone, English month names whatever the
// locale, fixed widths.
#include "reminders/reminder_body.hpp"

#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

namespace quorvel::reminders {
namespace {

using quorvel::testing::ScopedEnv;

struct BodyCase {
    char const* zone;
    char const* due;
    char const* body;
};

std::vector<BodyCase> const BODY_CASES {
    { "UTC", "2026-01-05T14:30:00Z", "Due Jan 05, 2026 14:30" },
    { "UTC", "2026-01-05T14:30:59.999Z", "Due Jan 05, 2026 14:30" },
    { "America/New_York", "2026-01-05T14:30:00Z", "Due Jan 05, 2026 09:30" },
    { "Asia/Kolkata", "2026-01-05T14:30:00+00:00", "Due Jan 05, 2026 20:00" },
    { "Europe/Berlin", "2026-03-29T01:30:00Z", "Due Mar 29, 2026 03:30" },  // first hour of summer time
    { "Pacific/Auckland", "2025-12-31T23:59:00Z", "Due Jan 01, 2026 12:59" },
    { "UTC", "2026-05-09T07:05:00+02:00", "Due May 09, 2026 05:05" },
    { "UTC", "2026-10-01T00:00:00Z", "Due Oct 01, 2026 00:00" },
    { "UTC", "2026-12-24T18:00:00Z", "Due Dec 24, 2026 18:00" },
};

void expect_bodies()
{
    for (auto const& c : BODY_CASES) {
        SCOPED_TRACE(std::string(c.due) + " in " + c.zone);
        ScopedEnv const zone("TZ", c.zone);
        auto const due = parse_rfc3339(c.due);
        ASSERT_TRUE(due);
        EXPECT_EQ(format_reminder_body(*due), c.body);
    }
}

TEST(ReminderBody, IsTheDueTimeInTheLocalZone)
{
    expect_bodies();
}

TEST(ReminderBody, StaysEnglishUnderAGermanLocale)
{
    // What GTK does at start-up: take the locale from the environment.
    ScopedEnv const language("LC_ALL", "de_DE.UTF-8");
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "de_DE.UTF-8 is missing (scripts/install-deps.sh installs locales-all)";

    // Proof that the locale is active: the C library now names March in German.
    std::tm march {};
    march.tm_mon = 2;
    char name[16] {};
    std::strftime(name, sizeof name, "%b", &march);
    EXPECT_STREQ(name, "M\xc3\xa4r");

    expect_bodies();
    std::setlocale(LC_ALL, previous.c_str());
}

}
}
