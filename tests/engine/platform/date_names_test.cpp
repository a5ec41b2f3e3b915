// Labels: platform
#include "engine/platform/date_names.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"

namespace sdb::platform {
namespace {

// Checks that the month and day names from EngineDateNames follow the locale last given to
// SetEngineLocale, with Thai text as code page 874 bytes. That locale outlives a test, so the
// fixture sets th_TH before and after each one; the test body itself ends in en_US.
class DateNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetEngineLocale("th_TH")); }
  void TearDown() override { SetEngineLocale("th_TH"); }
};

TEST_F(DateNamesTest, FollowTheEngineLocaleInCodePage874) {
  std::shared_ptr<const DateNames> thai = EngineDateNames();
  EXPECT_EQ(thai->long_months[0], Utf8ToCp874("มกราคม"));
  EXPECT_EQ(thai->long_months[1], Utf8ToCp874("กุมภาพันธ์"));
  // Combining vowels and marks count too: 10 code points give 10 bytes, against 30 in UTF-8.
  EXPECT_EQ(thai->long_months[1].size(), 10u);  // one byte per Thai character
  EXPECT_EQ(thai->short_months[11], Utf8ToCp874("ธ.ค."));
  // Day indexes run from Monday at 0 to Sunday at 6.
  EXPECT_EQ(thai->long_days[0], Utf8ToCp874("วันจันทร์"));
  EXPECT_EQ(thai->short_days[6], Utf8ToCp874("อา."));
  // Compares the pointers, not the text: a second call must return the same object.
  EXPECT_EQ(EngineDateNames(), thai);  // built once per locale

  ASSERT_TRUE(SetEngineLocale("en_US"));
  std::shared_ptr<const DateNames> english = EngineDateNames();
  EXPECT_EQ(english->long_months[8], "September");
  EXPECT_EQ(english->short_months[4], "May");
  EXPECT_EQ(english->long_days[2], "Wednesday");
  EXPECT_EQ(english->short_days[6], "Sun");
  // Names handed out earlier stay valid after a change of locale.
  EXPECT_EQ(thai->long_months[0], Utf8ToCp874("มกราคม"));
}

}  // namespace
}  // namespace sdb::platform
