// Labels: settings
// The business data window on a real data file: an empty name writes nothing, the name is
// stored trimmed and the other fields as shown, the start-up copies stay, a missing logo is
// reported without leaving the window unusable, and the branch number a tax invoice carries is
// shown and edited as five digits, also on a file whose column holds fewer.
#include "app/shell/ref_office_sql.h"

#include <gtest/gtest.h>

#include "app/platform/service_doubles.h"
#include "app/printing/document_layout.h"
#include "app/shell/app_state.h"
#include "app/shell/settings_row.h"
#include "app/shell/shell_messages.h"
#include "tests/app/shell/shell_window_test_util.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;
using testing::TFileAccess;

// Each test gets its own data folder and file. The window under test writes over its own
// connection and file_ reads the row back over another, so the checks see what reached the file
// and not what the window still shows.
class OfficeDataTest : public TDataFolderTest {
 protected:
  // The root is the test's folder, so the logo the window looks for is logo.bmp in there.
  // CompanyName starts from this row, which lets a test tell the start-up copy from a name saved
  // later.
  OfficeDataTest() {
    fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()));
    SettingsRow row;
    row.OF_NAME = QStringLiteral("สโมสร");
    AppState().TakeStartupSettings(row);
  }

  // Members go in reverse order: the connection closes first, then the fakes are removed, and the
  // application state is put back last. The constructor's body runs after all three exist, so its
  // changes to AppState() fall under the reset.
  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TFileAccess file_{data_.DatabaseFile()};
};

TEST_F(OfficeDataTest, EmptyNameWritesNothingAndASaveTrimsTheNameOnly) {
  const QString logo = QString::fromStdString(data_.AppDataPath()) + "logo.bmp";
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // Must be in place before onActivated, which loads the logo; without it the window reports an
  // error and the message counts below no longer hold.
  fakes_.Images.Images[logo] = picture;
  TRef_Office_Sql window(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  window.onActivated();
  EXPECT_TRUE(window.LogoShown());
  EXPECT_EQ(fakes_.Images.Loaded, QStringList{logo});
  EXPECT_EQ(window.FieldOf("OF_NAME")->text(), QStringLiteral("สโมสร"));
  EXPECT_TRUE(window.FieldOf("OF_NAME")->isReadOnly());

  window.EditButton->click();
  // Three blanks trim to nothing, so this counts as an empty name: one message, and the row keeps
  // the old name.
  window.FieldOf("OF_NAME")->setText(QStringLiteral("   "));
  window.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgNoCode)});
  EXPECT_EQ(file_.Value("select of_name from tovansys"), QStringLiteral("สโมสร"));

  // No second click on Edit is needed, as the refused save left the window in editing.
  window.FieldOf("OF_NAME")->setText(QStringLiteral("  ชมรมใหม่  "));
  window.FieldOf("OF_ADD1")->setText(QStringLiteral(" 12 ถนนสุขุมวิท"));
  window.FieldOf("OF_ZIP")->setText(QStringLiteral("10110"));
  window.SaveButton->click();
  // Still the one message of the refused save; a save that succeeds shows none.
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(file_.Value("select of_name from tovansys"), QStringLiteral("ชมรมใหม่"));
  // The leading blank survives, since trimming applies to the name alone.
  EXPECT_EQ(file_.Value("select of_add1 from tovansys"), QStringLiteral(" 12 ถนนสุขุมวิท"));
  EXPECT_EQ(file_.Value("select of_zip from tovansys"), QStringLiteral("10110"));
  EXPECT_EQ(file_.Value("select of_no from tovansys"), QStringLiteral("00000"));
  // The field shows the name as stored, without the blanks typed around it, and is locked again
  // after the save.
  EXPECT_EQ(window.FieldOf("OF_NAME")->text(), QStringLiteral("ชมรมใหม่"));
  EXPECT_TRUE(window.FieldOf("OF_NAME")->isReadOnly());
  EXPECT_EQ(AppState().CompanyName, QStringLiteral("สโมสร"));  // until the next start
}

// No picture is put into fakes_.Images here, so the load on activation fails. The failure must
// cost only the picture: editing and saving go on as usual.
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
  // Loaded records failed tries too, so two activations give two entries.
  EXPECT_EQ(fakes_.Images.Loaded.size(), 2);
}

// Checks the two conversions without a window: ShownBranchNo turns the column's text into what the
// field shows, StoredBranchNo turns typed text into what a column of a given width can hold.
TEST(BranchNumberTest, ShownAsFiveDigitsAndStoredAsFits) {
  struct Shown {
    const char* stored;
    const char* shown;
  };
  // Digits are filled with zeros on the left, so "01" becomes "00001" and an empty column reads as
  // "00000". Text that is no number, such as "A1", is shown unchanged.
  for (const Shown& c : {Shown{"", "00000"}, Shown{"01", "00001"}, Shown{"000", "00000"},
                         Shown{"00012", "00012"}, Shown{"A1", "A1"}})
    EXPECT_EQ(ShownBranchNo(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown))
        << c.stored;
  struct Stored {
    const char* typed;
    int width;
    const char* stored;  // nullptr: refused
  };
  // Exactly five digits are asked for, whatever the width; then only leading zeros may be dropped
  // to fit. At width 3 "00012" becomes "012", but "01234" would lose its 1 and is refused. "-0001"
  // has five characters, yet the sign is no digit.
  for (const Stored& c : {Stored{"00000", 5, "00000"}, Stored{"00012", 5, "00012"},
                          Stored{"00012", 3, "012"}, Stored{"00000", 3, "000"},
                          Stored{"01234", 3, nullptr}, Stored{"12", 5, nullptr},
                          Stored{"000012", 5, nullptr}, Stored{"0001A", 5, nullptr},
                          Stored{"-0001", 5, nullptr}, Stored{"", 5, nullptr}}) {
    SCOPED_TRACE(std::string(c.typed) + "/" + std::to_string(c.width));
    const std::optional<QString> stored = StoredBranchNo(QString::fromLatin1(c.typed), c.width);
    ASSERT_EQ(stored.has_value(), c.stored != nullptr);
    if (stored) EXPECT_EQ(*stored, QString::fromLatin1(c.stored));
  }
}

TEST_F(OfficeDataTest, TheBranchNumberIsShownAndEditedAsFiveDigits) {
  TRef_Office_Sql window(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  window.onActivated();
  QLineEdit* branch = window.FieldOf("OF_NO");
  EXPECT_FALSE(branch->isHidden());
  EXPECT_EQ(branch->maxLength(), 5);
  EXPECT_EQ(branch->text(), QStringLiteral("00000"));  // a new club is its head office

  window.EditButton->click();
  struct Case {
    const char* typed;
    const char* stored;  // what the row holds afterwards
  };
  // Drops the message about the missing logo, so each round counts only what its own save shows.
  fakes_.Boxes.Log.clear();
  // The refused inputs come first, while the row still holds "00000". That value also marks a case
  // as refused, so a valid "00000" cannot be added to this list.
  for (const Case& c : {Case{"12", "00000"}, Case{"0001A", "00000"}, Case{"", "00000"},
                        Case{"00003", "00003"}, Case{"00012", "00012"}}) {
    SCOPED_TRACE(c.typed);
    const bool good = std::string(c.stored) != "00000";
    // After an accepted save the window has left editing and Save is disabled, so the next case
    // must click Edit again; after a refusal it must not.
    if (!window.SaveButton->isEnabled()) window.EditButton->click();
    branch->setText(QString::fromLatin1(c.typed));
    window.SaveButton->click();
    EXPECT_EQ(file_.Value("select of_no from tovansys"), QString::fromLatin1(c.stored));
    EXPECT_EQ(fakes_.Boxes.Texts().empty(), good);
    if (!good) EXPECT_EQ(fakes_.Boxes.Texts().back(), kMsgBranchNo);
    EXPECT_EQ(window.SaveButton->isEnabled(), !good);  // a refused save stays in "edit"
    fakes_.Boxes.Log.clear();
  }
  EXPECT_EQ(branch->text(), QStringLiteral("00012"));
}

TEST_F(OfficeDataTest, AFileWithANarrowerBranchColumnKeepsWhatFits) {
  // A file made while the column held three characters, its branch "01" (branch 00001).
  file_.Exec("drop table tovansys");
  // The table is replaced before the window is built, so the window meets a column of three
  // characters from the start.
  file_.Exec("create table tovansys (OF_NAME char(80), OF_TAXID char(13), OF_NO char(3), "
             "OF_ADD1 char(80), OF_ADD2 char(80), OF_ADD4 char(80), OF_ZIP char(5), "
             "OF_TEL char(25), OF_FAX char(25), OF_EMAIL char(50))");
  // The Thai name goes in as a parameter because Exec converts only parameters to code page 874,
  // not the statement's own text.
  file_.Exec("insert into tovansys (OF_NAME, OF_NO) values (:p1, '01')", {"สโมสร"});
  TRef_Office_Sql window(TDatabaseSettings{data_.DatabaseFile(), 5, true});
  window.onActivated();
  fakes_.Boxes.Log.clear();  // the missing logo
  QLineEdit* branch = window.FieldOf("OF_NO");
  EXPECT_EQ(branch->text(), QStringLiteral("00001"));
  window.EditButton->click();
  // Only one leading zero can go, which leaves "1234", four digits for three places. The save is
  // refused and the row keeps "01".
  branch->setText(QStringLiteral("01234"));  // needs five places
  window.SaveButton->click();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{kMsgBranchNo});
  EXPECT_EQ(file_.Value("select of_no from tovansys"), QStringLiteral("01"));
  // Dropping two zeros leaves "123", which just fits; the field then shows the stored value filled
  // up to five digits again.
  branch->setText(QStringLiteral("00123"));
  window.SaveButton->click();
  EXPECT_EQ(file_.Value("select of_no from tovansys"), QStringLiteral("123"));
  EXPECT_EQ(branch->text(), QStringLiteral("00123"));
  // The text for the seller's branch fills up the short stored number in the same way, so a narrow
  // column still gives five digits.
  EXPECT_EQ(SellerBranch(QStringLiteral("123")), QStringLiteral("สาขาที่ 00123"));
}

}  // namespace
}  // namespace sdb::app
