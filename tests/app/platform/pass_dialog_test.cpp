// Labels: dialogs
// Opening an encrypted database file through the Qt user-interface hooks: the password dialog
// and the message-box service, with the scripted disk engine standing for the file.
#include "app/platform/pass_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/platform/message_box_service.h"
#include "app/platform/qt_ui_hooks.h"
#include "qt_test_app.h"
#include "tests/engine/access/dataset_test_util.h"
#include "tests/engine/access/disk_test_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb::app {
namespace {

using sdb::testing::CodeOf;

class PassDialogTest : public dataset_test::DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    previous_boxes_ = SetMessageBoxService(&boxes_);
    db_ = &window_.Create<TSDBDatabase>();
    db_->SetDatabaseName("d_ref");
    db_->SetDatabaseFileName(disk_.Path());
  }
  void TearDown() override {
    SetMessageBoxService(previous_boxes_);
    DataSetFixture::TearDown();
  }

  // Runs `user` on the password dialog once it is up (the dialog is modal).
  void WhenDialogShows(std::function<void(TSDBPassDialog&)> user) {
    QTimer::singleShot(0, [this, user] {
      auto* dialog = dynamic_cast<TSDBPassDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ++dialogs_;
      user(*dialog);
    });
  }

  disk_test::DiskScope disk_;
  TScriptedMessageBoxService boxes_;
  IMessageBoxService* previous_boxes_ = nullptr;
  TQtUiHooks hooks_;
  TSDBDatabase* db_ = nullptr;
  int dialogs_ = 0;
};

TEST_F(PassDialogTest, OkWithTheTypedPasswordOpensTheFile) {
  disk_.script.password = platform::Utf8ToCp874("รหัสลับ");
  WhenDialogShows([](TSDBPassDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Database authentication");
    EXPECT_TRUE(dialog.Pass->text().isEmpty());
    EXPECT_EQ(dialog.Pass->echoMode(), QLineEdit::Password);
    dialog.Pass->setText(QString::fromUtf8("รหัสลับ"));
    dialog.cbOk->click();
    EXPECT_TRUE(dialog.Pass->text().isEmpty());  // cleared as it closes
  });
  db_->Open();
  EXPECT_EQ(dialogs_, 1);
  EXPECT_TRUE(db_->Connected());
  EXPECT_EQ(db_->Password, platform::Utf8ToCp874("รหัสลับ"));
  EXPECT_TRUE(boxes_.Log.empty());
}

TEST_F(PassDialogTest, CancelAnswersFalseAndKeepsThePassword) {
  disk_.script.password = "secret";
  db_->Password = "old";
  WhenDialogShows([](TSDBPassDialog& dialog) {
    dialog.Pass->setText("typed but cancelled");
    dialog.cbCancel->click();
  });
  EXPECT_EQ(CodeOf([&] { db_->Open(); }), ErrNumber(Err::kIncorrectPassword));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_FALSE(db_->Connected());
  EXPECT_EQ(db_->Password, "old");
}

TEST_F(PassDialogTest, TheRepairQuestionGoesThroughTheMessageBoxService) {
  disk_.script.unclean = true;
  boxes_.Answers = {TMsgAnswer::kNo};
  db_->Open();
  EXPECT_TRUE(db_->Connected());
  ASSERT_EQ(boxes_.Log.size(), 1u);
  EXPECT_EQ(boxes_.Log[0].kind, TMsgKind::kConfirmation);
  EXPECT_EQ(boxes_.Log[0].buttons, TMsgButtons::kYesNo);
  EXPECT_EQ(boxes_.Log[0].text,
            "Database file was not correctly closed last time. Do you want to repair it?");
  // Engine texts reach the boxes as Thai.
  hooks_.Warn(platform::Utf8ToCp874("ยังไม่สามารถบันทึกได้"));
  EXPECT_EQ(boxes_.Log.back().text, QString::fromUtf8("ยังไม่สามารถบันทึกได้"));
  EXPECT_EQ(boxes_.Log.back().kind, TMsgKind::kWarning);
}

}  // namespace
}  // namespace sdb::app
