/*
 * Checks the console's line buffer through its public fields: AddLine fills 48 rows in order and
 * then drops the oldest, while ReplaceLastLine rewrites just the newest row. Each test builds its
 * own console, so no text carries over.
 */
#include "engine/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<IC_ConsoleClass> make_console() {
  return std::make_unique<IC_ConsoleClass>(nullptr, G_DEFAULT_TEXT_STYLE);
}

TEST(Console, StartsEmptyWithTheStyleGiven) {
  auto c = make_console();
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->style.extra, 1.2f);
  EXPECT_EQ(c->style.colour[3], 255);
  // With no line added yet, a replace must neither add a row nor write into row 0.
  c->ReplaceLastLine("nothing to replace");
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->lines[0][0], 0);
}

TEST(Console, ScrollsOnceFull) {
  auto c = make_console();
  for (int i = 1; i <= 50; ++i) c->AddLine(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(c->count, 48);
  EXPECT_STREQ(c->lines[0], "line 3");
  EXPECT_STREQ(c->lines[46], "line 49");
  EXPECT_STREQ(c->lines[47], "line 50");
  c->ReplaceLastLine("line 50... done");
  EXPECT_STREQ(c->lines[47], "line 50... done");
  EXPECT_STREQ(c->lines[46], "line 49");
}

TEST(Console, LongLinesAreCutTo127Characters) {
  auto c = make_console();
  const std::string long_text(200, 'x');
  c->AddLine(long_text.c_str());
  EXPECT_EQ(std::string(c->lines[0]), std::string(127, 'x'));
  c->AddLine("Loading texture a.tx...");
  c->ReplaceLastLine((std::string(130, 'y')).c_str());
  EXPECT_EQ(std::string(c->lines[1]), std::string(127, 'y'));
  EXPECT_EQ(c->count, 2);
}

}  // namespace
