// Tests of the Options rebuild on its own: the room it is given bounds what it writes.
#include "options.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsTest, RebuildStaysInsideASmallBuffer) {
  char out[16];
  EXPECT_EQ(rebuild_options_line(" All", out, 12), 11u);
  EXPECT_STREQ(out, "Options Exe");
  EXPECT_EQ(rebuild_options_line(" All", out, 8), 7u);
  EXPECT_STREQ(out, "Options");
}

// Cutting a site's own token short could make it read as All or FollowSymlinks.
TEST(OptionsTest, SiteTokenThatDoesNotFitEndsTheLine) {
  char out[24];
  EXPECT_EQ(rebuild_options_line(" Allow Indexes", out, 13), 7u);
  EXPECT_STREQ(out, "Options");
  EXPECT_EQ(rebuild_options_line(" +Includes +FollowSymLinksX I", out, sizeof out), 17u);
  EXPECT_STREQ(out, "Options +Includes");
  EXPECT_EQ(rebuild_options_line(" Indexes", out, sizeof out), 16u);
  EXPECT_STREQ(out, "Options  Indexes");
}

}  // namespace
