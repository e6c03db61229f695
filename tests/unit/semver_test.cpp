/*
 * Checks that SemVer::parse splits a version into its three numbers, pre-release and build text,
 * and refuses malformed input.
 */
#include "core/base/semver.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(SemVer, ParsesTheApplicationVersion) {
  auto v = SemVer::parse("1.0.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(v->to_string(), "1.0.0");
}

TEST(SemVer, ParsesPreReleaseAndBuild) {
  auto v = SemVer::parse("2.10.3-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemVer{2, 10, 3, "rc.1", "build.5"}));
  auto build_only = SemVer::parse("1.0.0+001");  // build identifiers may have leading zeros
  ASSERT_TRUE(build_only);
  EXPECT_EQ(build_only->build, "001");
}

TEST(SemVer, RejectsMalformedVersions) {
  // A leading zero is refused in a number or numeric pre-release identifier; 18446744073709551616
  // is 2^64, one more than 64 unsigned bits hold.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
                           "1.0.0-a_b", "a.b.c", "1.0.-1", "18446744073709551616.0.0", " 1.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text)) << text;
  }
}

}  // namespace
}  // namespace virel
