// Labels: settings
// The business data window on a real data file: an empty name writes nothing, the name is
// stored trimmed and the other fields as shown, the start-up copies stay, and a missing logo
// is reported without leaving the window unusable.
#include "app/shell/ref_office_sql.h"

#include <gtest/gtest.h>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/settings_row.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;
using testing::TFileAccess;

class OfficeDataTest : public TDataFolderTest {
 protected:
  OfficeDataTest() {
    fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()));
    SettingsRow row;
    row.OF_NAME = QStringLiteral("สโมสร");
    AppState().TakeStartupSettings(row);
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TFileAccess file_{data_.DatabaseFile()};
};

TEST_F(OfficeDataTest, EmptyNameWritesNothingAndASaveTrimsTheNameOnly) {
  const QString logo = QString::fromStdString(data_.AppDataPath()) + "logo.bmp";
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  fakes_.Images.Images[logo] = picture;
  TRef_Office_Sql window(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  window.onActivated();
  EXPECT_TRUE(window.LogoShown());
  EXPECT_EQ(fakes_.Images.Loaded, QStringList{logo});
  EXPECT_EQ(window.FieldOf("OF_NAME")->text(), QStringLiteral("สโมสร"));
  EXPECT_TRUE(window.FieldOf("OF_NAME")->isReadOnly());

  window.EditButton->click();
  window.FieldOf("OF_NAME")->setText(QStringLiteral("   "));
  window.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QStringLiteral("ไม่มีข้อมูลรหัส ... ")});
  EXPECT_EQ(file_.Value("select of_name from tovansys"), QStringLiteral("สโมสร"));

  window.FieldOf("OF_NAME")->setText(QStringLiteral("  ชมรมใหม่  "));
  window.FieldOf("OF_ADD1")->setText(QStringLiteral(" 12 ถนนสุขุมวิท"));
  window.FieldOf("OF_ZIP")->setText(QStringLiteral("10110"));
  window.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(file_.Value("select of_name from tovansys"), QStringLiteral("ชมรมใหม่"));
  EXPECT_EQ(file_.Value("select of_add1 from tovansys"), QStringLiteral(" 12 ถนนสุขุมวิท"));
  EXPECT_EQ(file_.Value("select of_zip from tovansys"), QStringLiteral("10110"));
  EXPECT_EQ(file_.Value("select of_no from tovansys"), QStringLiteral("01"));
  EXPECT_EQ(window.FieldOf("OF_NAME")->text(), QStringLiteral("ชมรมใหม่"));
  EXPECT_TRUE(window.FieldOf("OF_NAME")->isReadOnly());
  EXPECT_EQ(AppState().CompanyName, QStringLiteral("สโมสร"));  // until the next start
}

TEST_F(OfficeDataTest, AMissingLogoIsReportedAndTheWindowStaysUsable) {
  TRef_Office_Sql window(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  window.onActivated();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains(QStringLiteral("logo.bmp")));
  EXPECT_FALSE(window.LogoShown());
  EXPECT_TRUE(window.EditButton->isEnabled());
  EXPECT_FALSE(window.SaveButton->isEnabled());
  window.EditButton->click();
  window.FieldOf("OF_TEL")->setText(QStringLiteral("02-000-0000"));
  window.SaveButton->click();
  EXPECT_EQ(file_.Value("select of_tel from tovansys"), QStringLiteral("02-000-0000"));
  window.onActivated();  // the next activation tries the picture again
  EXPECT_EQ(fakes_.Images.Loaded.size(), 2);
}

}  // namespace
}  // namespace sdb::app
