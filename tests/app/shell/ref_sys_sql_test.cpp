// Labels: settings
// The system settings window on a real data file: prefixes of another length and offsets that
// are no numbers write nothing; a save stores every choice as its position (the copies as the
// number), tells of a changed prefix, and ends the program in its orderly way.
#include "app/shell/ref_sys_sql.h"

#include <gtest/gtest.h>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/shell_messages.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;
using testing::TFileAccess;

const QString kRenumber = QString::fromUtf8(kMsgRenumberAfterPrefix);
const QString kClosing = QString::fromUtf8(kMsgRestartToApply);

class SysSettingsTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.onFirstActivation());
    window_.EditButton->click();
  }
  // The settings row as text, every column the window shows.
  QString Row() {
    QString row;
    for (const TSysSettingControl& control : SysSettingControls())
      row += file_.Value("select " + control.Column + " from tovansys") + "|";
    return row;
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TFileAccess file_{data_.DatabaseFile()};
  TRef_Sys_Sql window_{TDatabaseSettings{data_.DatabaseFile(), 5, true}};
};

TEST_F(SysSettingsTest, AFillsFromTheRowAndRefusesPrefixesOfAnotherLengthAndOffsetsThatAreNoNumbers) {
  EXPECT_EQ(window_.TextOf("PREFIX1")->text(), QStringLiteral("SALN"));
  EXPECT_EQ(window_.ChoiceOf("NO_COPY")->currentIndex(), 0);  // NO_COPY 1
  EXPECT_EQ(window_.ChoiceOf("LINE1")->currentIndex(), 1);
  EXPECT_FALSE(window_.TextOf("PREFIX1")->isReadOnly());
  const QString before = Row();
  struct Case {
    const char* column;
    const char* text;
    bool conversion;  // refused by the conversion error, else by the prefix message
  };
  for (const Case& c : {Case{"PREFIX2", "SAL", false}, Case{"PREFIX3", "BUYNN", false},
                        Case{"PRN_TOP", "1,5", true}, Case{"PRN_LEFT", "abc", true}}) {
    SCOPED_TRACE(c.text);
    fakes_.Boxes.Log.clear();
    window_.ChoiceOf("LINE5")->setCurrentIndex(3);
    QLineEdit* edit = window_.TextOf(c.column);
    const QString kept = edit->text();
    edit->setText(QString::fromLatin1(c.text));
    window_.SaveButton->click();
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
    if (c.conversion) {
      // Said in Thai, naming the field and what was typed; no English conversion error.
      EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kWarning);
      EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains(QString::fromLatin1(c.text)));
      EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains(QStringLiteral("ต้องเป็นตัวเลข")));
      EXPECT_FALSE(fakes_.Boxes.Log[0].text.contains(QStringLiteral("not a valid")));
    } else {
      EXPECT_EQ(fakes_.Boxes.Log[0].text, QString::fromUtf8(kMsgPrefixDigits));
    }
    EXPECT_EQ(Row(), before);
    EXPECT_EQ(fakes_.Lifecycle.Terminations, 0);
    EXPECT_EQ(window_.Model().Mode(), TSysSettingsModel::TEditState::kEdit);
    edit->setText(kept);
  }
}

TEST_F(SysSettingsTest, ASaveStoresPositionsAsTextAndTheCopiesAsTheNumberThenQuits) {
  window_.TextOf("PREFIX2")->setText(QStringLiteral("INVV"));
  window_.TextOf("PRN_TOP")->setText(QStringLiteral("12.5"));
  window_.ChoiceOf("LINE5")->setCurrentIndex(2);
  window_.ChoiceOf("COM_PORT")->setCurrentIndex(8);
  window_.ChoiceOf("NO_COPY")->setCurrentIndex(2);
  window_.ChoiceOf("BILL_OUT")->setCurrentIndex(3);
  window_.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), (std::vector<QString>{kRenumber, kClosing}));
  EXPECT_EQ(fakes_.Lifecycle.Terminations, 1);
  EXPECT_EQ(file_.Value("select prefix2 from tovansys"), "INVV");
  EXPECT_EQ(file_.Value("select line5 from tovansys"), "2");
  EXPECT_EQ(file_.Value("select com_port from tovansys"), "8");
  EXPECT_EQ(file_.Value("select bill_out from tovansys"), "3");
  EXPECT_EQ(file_.Value("select no_copy from tovansys"), "3");
  EXPECT_EQ(file_.Value("select prn_top from tovansys"), "12.5");
  EXPECT_EQ(file_.Value("select hide_date from tovansys"), "1");  // hidden choices kept
  EXPECT_TRUE(window_.TextOf("PREFIX2")->isReadOnly());
  EXPECT_EQ(window_.ChoiceOf("NO_COPY")->currentIndex(), 2);  // filled back from the row
}

TEST_F(SysSettingsTest, ASaveWithTheSamePrefixesShowsOnlyTheClosingMessage) {
  window_.ChoiceOf("VIEW1")->setCurrentIndex(2);
  window_.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{kClosing});
  EXPECT_EQ(fakes_.Lifecycle.Terminations, 1);
  EXPECT_EQ(file_.Value("select view1 from tovansys"), "2");
}

}  // namespace
}  // namespace sdb::app
