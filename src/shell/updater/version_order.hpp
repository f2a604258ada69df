// Semantic-version precedence, for deciding whether the feed offers something newer: major, minor
// and patch as numbers, then a release above any of its pre-releases, pre-release identifiers
// compared one by one (numbers as numbers and below words, words in ASCII order, a shorter list
// first when all shared identifiers are equal). Build metadata never counts.
#pragma once

#include "util/version.hpp"

#include <compare>

namespace quorvel::shell::updater {

[[nodiscard]] std::strong_ordering compare_versions(util::Version const& left, util::Version const& right);

}
