// Labels: shell
// The main window on a real data folder: the start-up's copies of the settings row, start-ups
// that fail on the path or on a file left unclean, the menu of each level and its commands
// refused where they run, the document guards with fake windows, hand-over values, help pages,
// and the two ways out.
#include "app/shell/main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <filesystem>
#include <set>
#include <string>

#include "app/platform/qt_ui_hooks.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/passwd_full.h"
#include "app/shell/shell_messages.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/disk/database_header.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The items usable (enabled and under enabled menus) in the logged-out state.
const std::set<std::string> kLoggedOutReachable = {
    "Serv",          "mmlogin", "mmlogin1",        "mmdatatools",
    "EXIT1",         "mmabout", "N19",             "CannotReadTHAI1",
    "CannotReadTHAIWindows71",  "N88551",          "N16",
    "mmaboutme"};

class MainWindowTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    working_ = QString::fromStdString(data_.WorkingFolder());
    // Every class the menu may open in these tests is a fake counting its windows.
    for (const char* name : {"Tmobile", "Tinstock", "Tcreditnote1", "Tdata_tools", "TRef_Tran"})
      UnregisterWindowClass(name);
  }
  void TearDown() override {
    for (const char* name : {"Tmobile", "Tinstock", "Tcreditnote1", "Tdata_tools", "TRef_Tran"})
      UnregisterWindowClass(name);
  }

  void RegisterFake(const char* class_name) {
    RegisterWindowClass(class_name, [this, class_name] {
      ++made_[class_name];
      return new TMdiChildWindow(QString::fromUtf8(class_name));
    });
  }
  // Runs `sql` on the data file with the text parameter :text (code page 874).
  void Exec(const std::string& sql, const char* text = "") {
    TSDBComponentOwner owner;
    TSDBDatabase& db = owner.Create<TSDBDatabase>();
    db.SetDatabaseName("test_db");
    db.SetDatabaseFileName(data_.DatabaseFile());
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName("test_db");
    query.SetSQL(sql);
    if (sql.find(":text") != std::string::npos)
      query.ParamByName("text").SetAsString(platform::Utf8ToCp874(text));
    query.ExecSQL();
    owner.FreeComponents();
  }
  void WriteAppPath(const std::string& content) {
    QFile file(working_ + "/app_path.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(content));
  }
  // The header of the data file says a commit was being written when its writer stopped.
  void MarkUnclean() {
    uint8_t state[1];
    StoreLE<uint8_t>(state, static_cast<uint8_t>(TSDBDatabaseState::kBeingWritten));
    const int fd = ::open(data_.DatabaseFile().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, state, 1, header_offset::kState), 1);
    ::close(fd);
  }
  static std::set<std::string> Reachable(const TMAIN& main) {
    auto& window = const_cast<TMAIN&>(main);
    const auto items = window.Model().Menu.Reachable();
    return {items.begin(), items.end()};
  }
  // The menu's actions show the model's state (a hidden action reads as disabled in Qt).
  static void ExpectActionsFollowTheState(TMAIN& main) {
    for (const TMenuItem& item : MenuItems()) {
      QAction* action = main.MenuAction(Utf8(item.Name));
      ASSERT_NE(action, nullptr) << item.Name;
      EXPECT_EQ(action->isVisible(), !item.Hidden) << item.Name;
      if (!item.Hidden) {
        EXPECT_EQ(action->isEnabled(), main.Model().Menu.Enabled(item.Name)) << item.Name;
      }
    }
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices services_;
  TQtUiHooks hooks_;
  QString working_;
  std::map<std::string, int> made_;
};

TEST_F(MainWindowTest, StartUpCopiesTheSettingsAsStoredAndLeavesTheMenuLoggedOut) {
  Exec("update tovansys set OF_NAME = :text, NO_COPY = 0, PRN_TOP = 12.5", "  ชมรม สมาชิก  ");
  TMAIN main(working_);
  ASSERT_TRUE(main.StartupSucceeded()) << main.StartupError().toStdString();
  const TAppState& state = AppState();
  EXPECT_EQ(state.AppDataPath, QString::fromStdString(data_.AppDataPath()));
  EXPECT_EQ(state.DatabaseFilePath, QString::fromStdString(data_.DatabaseFile()));
  EXPECT_EQ(AppServices().DataFolder.Root(), state.AppDataPath);
  EXPECT_EQ(state.DbMaxConnections, 5);
  EXPECT_TRUE(state.DbMultiUser);
  EXPECT_EQ(state.CompanyName, Utf8("  ชมรม สมาชิก  "));  // not trimmed
  EXPECT_EQ(state.CopyCount, 0);
  EXPECT_EQ(state.PrintTopOffset, 12.5);
  EXPECT_EQ(state.UserLevel, 0);
  EXPECT_TRUE(services_.Boxes.Log.empty());
  EXPECT_FALSE(main.Model().Database1->Connected());
  EXPECT_FALSE(main.Model().Query_Of->Active());
  EXPECT_TRUE(main.Panel1->isHidden());
  EXPECT_FALSE(main.Panel1->isEnabled());
  EXPECT_EQ(main.windowTitle(), Utf8("Zenda Quorin 3.0 โปรแกรมบริหารระบบสมาชิกและระบบตัดบัญชี "
                                     "โทร. 0-2000-0000 www.example.org"));
  EXPECT_EQ(Reachable(main), kLoggedOutReachable);
  ExpectActionsFollowTheState(main);
  EXPECT_EQ(MainMenu(), &main);
  EXPECT_EQ(main.MenuAction("EXIT1")->text(), Utf8("เ&ลิกการทำงาน ( EXIT )"));
}

TEST_F(MainWindowTest, APathThatIsNotTheFolderFailsTheStartUpNamingIt) {
  const std::string folder = data_.AppDataPath();
  const std::string root = folder.substr(0, folder.size() - 1);
  struct Case {
    std::string content;  // of app_path.txt
    std::string shown;    // the database path as the error shows it
  };
  const Case cases[] = {
      {folder + "\n", folder + "\\ndata.sdb"},  // the editor's line break
      {root, root + "data.sdb"},                 // no closing "/"
      {folder + "missing/", folder + "missing/data.sdb"},
  };
  RegisterFake("Tdata_tools");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    services_.Boxes.Log.clear();
    WriteAppPath(c.content);
    TMAIN main(working_);
    EXPECT_FALSE(main.StartupSucceeded());
    ASSERT_EQ(services_.Boxes.Log.size(), 1u);
    EXPECT_EQ(services_.Boxes.Log[0].kind, TMsgKind::kError);
    EXPECT_TRUE(services_.Boxes.Log[0].text.contains(QString::fromStdString(c.shown)))
        << services_.Boxes.Log[0].text.toStdString();
    EXPECT_FALSE(services_.Boxes.Log[0].text.contains(u'\n' + Utf8("data.sdb")));
    EXPECT_EQ(Reachable(main), kLoggedOutReachable);
    ExpectActionsFollowTheState(main);
    // Opening never creates a file where the path points.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "data.sdb")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "missing")));
    // The data tools and the exit still work.
    EXPECT_TRUE(main.RunCommand("mmdatatools"));
    EXPECT_EQ(made_["Tdata_tools"], 1);
    made_.clear();
  }
  // Without app_path.txt the file error names the file.
  services_.Boxes.Log.clear();
  QFile::remove(working_ + "/app_path.txt");
  TMAIN main(working_);
  EXPECT_FALSE(main.StartupSucceeded());
  ASSERT_EQ(services_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(services_.Boxes.Log[0].text.contains(working_ + "/app_path.txt"));
  EXPECT_EQ(Reachable(main), kLoggedOutReachable);
}

TEST_F(MainWindowTest, AFileLeftUncleanIsRepairedOnlyWhenTheAnswerIsYes) {
  Exec("update tovansys set OF_NAME = :text", "ร้านทดสอบ");
  MarkUnclean();
  const QString question =
      "Database file was not correctly closed last time. Do you want to repair it?";
  {
    services_.Boxes.Answers = {TMsgAnswer::kNo};
    TMAIN main(working_);
    EXPECT_FALSE(main.StartupSucceeded());
    const auto texts = services_.Boxes.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], question);
    EXPECT_TRUE(texts[1].contains(Utf8("ตรวจสอบ/แก้ไข ฐานข้อมูล"))) << texts[1].toStdString();
    EXPECT_EQ(Reachable(main), kLoggedOutReachable);
  }
  services_.Boxes.Log.clear();
  services_.Boxes.Answers = {TMsgAnswer::kYes};
  TMAIN main(working_);
  EXPECT_TRUE(main.StartupSucceeded()) << main.StartupError().toStdString();
  ASSERT_FALSE(services_.Boxes.Log.empty());
  EXPECT_EQ(services_.Boxes.Log[0].text, question);
  for (const auto& shown : services_.Boxes.Log) EXPECT_NE(shown.kind, TMsgKind::kError);
  EXPECT_EQ(AppState().CompanyName, Utf8("ร้านทดสอบ"));
  // Repaired: the next start asks nothing.
  services_.Boxes.Log.clear();
  TMAIN again(working_);
  EXPECT_TRUE(again.StartupSucceeded());
  EXPECT_TRUE(services_.Boxes.Log.empty());
}

TEST_F(MainWindowTest, EachLevelReachesItsMenus) {
  TMAIN main(working_);
  // The top-level menus and the items a level is known by.
  struct Case {
    int level;
    std::set<std::string> reachable;
    std::set<std::string> refused;
  };
  const Case cases[] = {
      {1, {"mmCheck_Head", "mmcut", "mmlan", "mmreport", "mmref", "mmtools", "N29", "mmorder"}, {}},
      {2, {"mmreport", "mmref", "mmtools", "mmorder", "mmrbill", "mmexport"},
       {"mmCheck_Head", "mmcut", "mmlan"}},
      {3, {"mmref", "mmtools", "mmorder", "mmprint_barcode"}, {"mmreport", "mmStockCard", "mmlan"}},
      {4, {"mmmember", "mmbank", "mmwithdraw", "mmcash", "mmback", "mminstock", "mmoutstock",
           "mmstatement_all", "mmdatatools", "EXIT1"},
       {"mmin_from_order", "mmorder", "mmrbill", "mmref", "mmreport", "mmtools", "mmCheck_Head"}},
      {5, {"mmlogin", "mmlogin1", "mmdatatools", "mmmember", "N48", "mmabout"},
       {"mmbank", "N37", "mmcash", "mmback", "mmoutstock", "mmref", "mmreport", "mmtools",
        "mmCheck_Head"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    main.ApplyLoggedOut();
    MainMenu()->ApplyUserLevel(c.level);
    EXPECT_EQ(AppState().UserLevel, c.level);
    EXPECT_TRUE(main.Panel1->isEnabled());
    const std::set<std::string> reachable = Reachable(main);
    for (const std::string& item : c.reachable) EXPECT_TRUE(reachable.count(item)) << item;
    for (const std::string& item : c.refused) EXPECT_FALSE(reachable.count(item)) << item;
    // Each listed item follows its row: "1" enabled, "0" disabled.
    for (const std::string& item : RightsTableItems()) {
      const TMenuRight right = RightOf(item, c.level);
      if (right != TMenuRight::kUntouched) {
        EXPECT_EQ(main.Model().Menu.Enabled(item), right == TMenuRight::kEnabled) << item;
      }
    }
    ExpectActionsFollowTheState(main);
  }
  // Level 5 shows only the login menu, the members and help at the top.
  std::set<std::string> top;
  for (const std::string& item : Reachable(main))
    if (std::string(FindMenuItem(item)->Parent).empty()) top.insert(item);
  EXPECT_EQ(top, (std::set<std::string>{"Serv", "mmlogin", "mmmember", "mmabout"}));

  // "-" leaves the item as it was: withdrawal keeps level 1's state under level 5.
  main.ApplyUserLevel(1);
  main.Model().Menu.ApplyUserLevel(5);
  EXPECT_TRUE(main.Model().Menu.Enabled("mmwithdraw"));
  EXPECT_EQ(RightOf("mmwithdraw", 5), TMenuRight::kUntouched);

  // A failed login (level 0) or a level out of range after a level-1 user: logged out.
  for (int level : {0, 6, -1}) {
    main.ApplyUserLevel(1);
    AppState().EmployeeNo = "00001";
    MainMenu()->ApplyUserLevel(level);
    EXPECT_EQ(Reachable(main), kLoggedOutReachable) << level;
    EXPECT_EQ(AppState().UserLevel, 0);
    EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
    EXPECT_FALSE(main.Panel1->isEnabled());
  }
  EXPECT_FALSE(UserLevelAtMost(0, 3));
  EXPECT_TRUE(UserLevelAtMost(3, 3));
  EXPECT_FALSE(UserLevelAtMost(4, 3));
}

TEST_F(MainWindowTest, ADisabledItemsCommandOpensNothingEvenWhenCalled) {
  RegisterFake("Tmobile");
  TMAIN main(working_);
  AppState().DocKind = 42;
  struct Case {
    int level;  // 0: logged out
    const char* item;
  };
  for (const Case& c : {Case{0, "mmoutstock"}, Case{5, "mmoutstock"}, Case{4, "mmquotation"},
                        Case{0, "mmlan"}, Case{2, "mmlan"}}) {
    SCOPED_TRACE(c.item);
    main.ApplyUserLevel(c.level);
    EXPECT_FALSE(main.RunCommand(c.item));
    main.MenuAction(c.item)->trigger();  // a disabled action is not triggered either
  }
  EXPECT_EQ(made_["Tmobile"], 0);
  EXPECT_EQ(main.MdiArea().subWindowList().size(), 0);
  EXPECT_EQ(AppState().DocKind, 42);
  EXPECT_TRUE(services_.Boxes.Log.empty());
  main.ApplyUserLevel(4);
  EXPECT_TRUE(main.RunCommand("mmoutstock"));
  EXPECT_EQ(made_["Tmobile"], 1);
  EXPECT_EQ(AppState().DocKind, 1);
}

TEST_F(MainWindowTest, GuardsRestoreTheOpenDocumentWindowAndSaySo) {
  for (const char* name : {"Tmobile", "Tinstock", "Tcreditnote1"}) RegisterFake(name);
  TMAIN main(working_);
  main.show();
  main.ApplyUserLevel(1);
  TAppState& state = AppState();
  const QString sale_open = QString::fromUtf8(kMsgSaleOpen);
  const QString purchase_open = QString::fromUtf8(kMsgPurchaseOpen);

  // Sale: restored, the message, the modes as the open window left them.
  ASSERT_TRUE(main.RunCommand("mmoutstock"));
  EXPECT_EQ(state.DocKind, 1);
  EXPECT_EQ(state.TransKind, "2");
  TMdiChildWindow* sale = main.FindWindow("Tmobile");
  ASSERT_NE(sale, nullptr);
  state.SaleWindowOpen = true;  // as the window sets it when activated
  state.DocKind = 2;            // the window turned the mode into its working mode
  state.TransKind = "0";
  sale->SubWindow()->showMaximized();
  main.RunCommand("mmoutstock");
  EXPECT_FALSE(sale->SubWindow()->isMaximized());
  EXPECT_EQ(services_.Boxes.Texts(), std::vector<QString>{sale_open});
  EXPECT_EQ(state.DocKind, 2);
  EXPECT_EQ(state.TransKind, "0");
  // Quotation: the message only, the window stays as it is.
  services_.Boxes.Log.clear();
  sale->SubWindow()->showMaximized();
  main.RunCommand("mmquotation");
  EXPECT_TRUE(sale->SubWindow()->isMaximized());
  EXPECT_EQ(services_.Boxes.Texts(), std::vector<QString>{sale_open});
  EXPECT_EQ(state.DocKind, 2);
  EXPECT_EQ(made_["Tmobile"], 1);

  // A purchase window blocks the purchase order that shares it.
  services_.Boxes.Log.clear();
  ASSERT_TRUE(main.RunCommand("mminstock"));
  EXPECT_EQ(state.DocKind, 3);
  TMdiChildWindow* purchase = main.FindWindow("Tinstock");
  ASSERT_NE(purchase, nullptr);
  state.PurchaseWindowOpen = true;
  purchase->SubWindow()->showMinimized();
  main.RunCommand("mmorder");
  EXPECT_FALSE(purchase->SubWindow()->isMinimized());
  EXPECT_EQ(services_.Boxes.Texts(), std::vector<QString>{purchase_open});
  EXPECT_EQ(state.DocKind, 3);
  EXPECT_EQ(made_["Tinstock"], 1);

  // Credit note: restored, nothing said.
  services_.Boxes.Log.clear();
  ASSERT_TRUE(main.RunCommand("mmcredit_note"));
  EXPECT_EQ(state.DocKind, 0);
  TMdiChildWindow* credit = main.FindWindow("Tcreditnote1");
  ASSERT_NE(credit, nullptr);
  state.CreditNoteWindowOpen = true;
  state.DocKind = 9;
  credit->SubWindow()->showMaximized();
  main.RunCommand("mmcredit_note");
  EXPECT_FALSE(credit->SubWindow()->isMaximized());
  EXPECT_TRUE(services_.Boxes.Log.empty());
  EXPECT_EQ(state.DocKind, 9);
  EXPECT_EQ(made_["Tcreditnote1"], 1);

  // Closed, the window no longer blocks.
  state.SaleWindowOpen = false;
  main.RunCommand("mmoutstock");
  EXPECT_EQ(made_["Tmobile"], 2);
  EXPECT_EQ(state.DocKind, 1);
}

TEST_F(MainWindowTest, CommandsHandOverTheirValuesEvenWithoutTheirWindow) {
  TMAIN main(working_);
  main.ApplyUserLevel(1);
  struct Case {
    const char* item;
    const char* window;
    void (*check)(const TAppState&);
  };
  const Case cases[] = {
      {"N37", "TRef_Tran", [](const TAppState& s) { EXPECT_EQ(s.TransKind, "0"); }},
      {"mmwithdraw", "TRef_Tran", [](const TAppState& s) { EXPECT_EQ(s.TransKind, "1"); }},
      {"mmoutstock", "Tmobile",
       [](const TAppState& s) {
         EXPECT_EQ(s.DocKind, 1);
         EXPECT_EQ(s.TransKind, "2");
       }},
      {"N29", "Trbuy_sale_lod", [](const TAppState& s) { EXPECT_EQ(s.LineReportKind, "0"); }},
      {"N33", "Trbuy_sale_lod", [](const TAppState& s) { EXPECT_EQ(s.LineReportKind, "1"); }},
      {"N48", "TRef_Cust_Sql", [](const TAppState& s) { EXPECT_EQ(s.MemberPickMode, "0"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    services_.Boxes.Log.clear();
    AppState().TransKind = "x";
    AppState().LineReportKind = "x";
    AppState().MemberPickMode = "1";
    EXPECT_TRUE(main.RunCommand(c.item));
    c.check(AppState());
    ASSERT_EQ(services_.Boxes.Log.size(), 1u);
    EXPECT_TRUE(services_.Boxes.Log[0].text.contains(Utf8(c.window)));
  }
  EXPECT_EQ(main.MdiArea().subWindowList().size(), 0);
}

TEST_F(MainWindowTest, HelpItemsOpenPagesOfTheWorkingFolder) {
  TMAIN main(working_);
  for (const char* item : {"Serv", "N19", "CannotReadTHAI1", "N16"}) main.RunCommand(item);
  const QDir dir(working_);
  ASSERT_EQ(services_.Shell.Opened.size(), 4u);
  EXPECT_EQ(services_.Shell.Opened[0], QUrl::fromLocalFile(dir.filePath("Product/product.html")));
  EXPECT_EQ(services_.Shell.Opened[1], QUrl::fromLocalFile(dir.filePath("HB_Quorin30.html")));
  EXPECT_EQ(services_.Shell.Opened[2],
            QUrl::fromLocalFile(dir.filePath("Thai_Langque/index.html")));
  EXPECT_EQ(services_.Shell.Opened[3].host(), "www.example.org");
  EXPECT_TRUE(services_.Boxes.Log.empty());
  // No browser on the machine: the user is told, once, what did not open and what to do.
  services_.Shell.Result = false;
  main.RunCommand("N19");
  ASSERT_EQ(services_.Boxes.Log.size(), 1u);
  EXPECT_EQ(services_.Boxes.Log[0].kind, TMsgKind::kWarning);
  EXPECT_TRUE(services_.Boxes.Log[0].text.contains(dir.filePath("HB_Quorin30.html")));
  EXPECT_TRUE(services_.Boxes.Log[0].text.contains(Utf8("ให้ติดตั้งโปรแกรมเปิดหน้าเว็บ")));
}

TEST_F(MainWindowTest, TheCloseBoxRemindsOfTheBackupAndEndsWithoutAsking) {
  const QString reminder = Utf8(kMsgBackupReminder);
  {
    TMAIN main(working_);
    main.show();
    EXPECT_TRUE(main.close());
    EXPECT_EQ(services_.Boxes.Texts(), std::vector<QString>{reminder});
    EXPECT_EQ(services_.Boxes.Log[0].kind, TMsgKind::kInformation);
    EXPECT_EQ(services_.Lifecycle.Terminations, 1);
  }
  // EXIT1: No does nothing; Yes closes through the same reminder.
  services_.Boxes.Log.clear();
  services_.Lifecycle.Terminations = 0;
  TMAIN main(working_);
  main.show();
  services_.Boxes.Answers = {TMsgAnswer::kNo};
  EXPECT_TRUE(main.RunCommand("EXIT1"));
  EXPECT_EQ(services_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgExitQuestion)});
  EXPECT_EQ(services_.Boxes.Log[0].kind, TMsgKind::kConfirmation);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(services_.Lifecycle.Terminations, 0);
  services_.Boxes.Log.clear();
  services_.Boxes.Answers = {TMsgAnswer::kYes};
  main.RunCommand("EXIT1");
  EXPECT_EQ(services_.Boxes.Texts(),
            (std::vector<QString>{QString::fromUtf8(kMsgExitQuestion), reminder}));
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(services_.Lifecycle.Terminations, 1);

  // An end asked for elsewhere (the settings window) closes the main window without a reminder.
  services_.Boxes.Log.clear();
  TMAIN other(working_);
  other.show();
  EXPECT_TRUE(other.close());
  EXPECT_TRUE(services_.Boxes.Log.empty());
  EXPECT_EQ(services_.Lifecycle.Terminations, 1);
}

}  // namespace
// Every window the menu opens, as the menu opens it: it shows its fields whole, and its own
// "เลิก" takes its sub-window away with it (an empty frame left behind is the fault).
TEST_F(MainWindowTest, EveryWindowOpensShowingItsFieldsAndItsCloseButtonLeavesNoFrame) {
  RegisterProgramWindows();
  TMAIN main(working_);
  ASSERT_TRUE(main.StartupSucceeded());
  main.resize(1280, 900);
  main.show();
  main.ApplyUserLevel(1);
  AppState().EmployeeNo = QStringLiteral("00001");
  const char* const classes[] = {
      "TRef_Part_Sql", "Tfind_product_code", "TPoint", "Texport_product", "TRef_declare", "Tfscale",
      "TRef_Cust_Sql", "TRef_Supply_Sql", "TRef_Sale_Sql", "TRef_Tran", "Trep_statement_all",
      "Trep_statement_acc", "TRep_Member", "TRep_Expire", "TRep_Use", "TRep_Accessory", "TsTax",
      "TbTax", "TrPro", "Trbuy_sale_lod", "Trep_history_pro", "Trep_history_na", "Trbuy_sale_time",
      "Trbuy_sale_name", "Tprofit", "TRproduct_Budget", "TBest_Sale", "TBest_Buy", "TrStock_Card",
      "TfSaleR", "Tmobile", "Tinstock", "Tcreditnote1", "TR_Bill", "TP_Bill2", "TLan",
      "TAboutMe", "TRef_Database", "Tcheck_head", "Tdata_tools", "TCut_Belvoxi", "TRef_Sys_Sql",
      "TRef_Office_Sql", "Tpasswd_full", "Tprint_barcode"};
  // The product windows each have a "เลิก" of their own.
  const std::set<std::string> must_close = {"TRef_Part_Sql", "Tfind_product_code", "TPoint",
                                            "Texport_product", "TRef_declare", "Tfscale"};
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    AppState().DocKind = std::string_view(name) == "Tinstock" ? 3 : 1;
    TMdiChildWindow* window = main.OpenWindow(Utf8(name));
    ASSERT_NE(window, nullptr);
    window->onActivated();
    QMdiSubWindow* frame = window->SubWindow();
    ASSERT_NE(frame, nullptr);
    // Fields whole: the window at least its layout's least size, every box at least its own.
    const QSize least = window->minimumSizeHint();
    EXPECT_GE(window->width(), least.width());
    EXPECT_GE(window->height(), least.height());
    for (QWidget* field : window->findChildren<QWidget*>()) {
      if (!field->isVisible()) continue;
      if (qobject_cast<QLineEdit*>(field) == nullptr && qobject_cast<QComboBox*>(field) == nullptr &&
          qobject_cast<QDateEdit*>(field) == nullptr)
        continue;
      if (qobject_cast<QLineEdit*>(field) != nullptr &&
          (qobject_cast<QComboBox*>(field->parentWidget()) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(field->parentWidget()) != nullptr))
        continue;  // a combo box's or a date picker's own edit
      EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
    }
    QAbstractButton* close = nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && button->isEnabled() && button->text().remove(u'&') == Utf8("เลิก")) {
        close = button;
        break;
      }
    }
    if (must_close.count(name) != 0) {
      EXPECT_NE(close, nullptr);
    }
    // A search box wide enough for a product name; the LAN help's lines whole.
    const bool product_list = std::string_view(name) == "Tfind_product_code" || std::string_view(name) == "Texport_product";
    if (auto* search = window->findChild<QLineEdit*>(QStringLiteral("Edit1")); product_list) {
      ASSERT_NE(search, nullptr);
      EXPECT_GE(search->width(), search->fontMetrics().averageCharWidth() * 20);
    }
    if (std::string_view(name) == "TLan") {
      auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
      ASSERT_NE(memo, nullptr);
      EXPECT_GE(memo->viewport()->width(),
                memo->fontMetrics().horizontalAdvance(Utf8("2. แชร์โฟลเดอร์ข้อมูล (โฟลเดอร์ที่ app_path.txt ระบุ เช่น /srv/club/data/) ผ่าน NFS หรือ")));
    }
    if (close != nullptr) {
      close->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(main.MdiArea().subWindowList().size(), 0);
    }
    main.MdiArea().closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    services_.Boxes.Log.clear();
  }
}

// A logout, or a failed login, closes every document and account window (each through its own
// close) and the login window's Enter logs in; the login window shows its title whole.
TEST_F(MainWindowTest, LogoutAndAFailedLoginCloseTheOpenWindows) {
  RegisterProgramWindows();
  TMAIN main(working_);
  ASSERT_TRUE(main.StartupSucceeded());
  main.resize(1024, 700);
  main.show();
  QApplication::setActiveWindow(&main);
  auto login = [&](const char* user, const char* password) {
    auto* window = qobject_cast<Tpasswd_full*>(main.OpenWindow(QStringLiteral("Tpasswd_full")));
    EXPECT_NE(window, nullptr);
    window->onActivated();
    const QRect frame = window->SubWindow()->geometry();
    EXPECT_GE(frame.width(), window->fontMetrics().horizontalAdvance(window->windowTitle()));
    window->UserName->setText(Utf8(user));
    window->Password->setText(Utf8(password));
    window->Login->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->Login, &press);
    return window;
  };
  auto open_all = [&] {
    const std::pair<const char*, int> windows[] = {
        {"Tmobile", 1}, {"Tinstock", 3}, {"Tmove_order", 3}, {"Tcreditnote1", 0}, {"TRef_Tran", 0}};
    for (const auto& [name, kind] : windows) {
      AppState().DocKind = kind;
      AppState().TransKind = QStringLiteral("0");
      TMdiChildWindow* window = main.OpenWindow(Utf8(name));
      ASSERT_NE(window, nullptr) << name;
      window->onActivated();
    }
  };
  auto open_names = [&] {
    std::set<std::string> names;
    for (QMdiSubWindow* frame : main.MdiArea().subWindowList())
      names.insert(frame->widget()->objectName().toStdString());
    return names;
  };
  Tpasswd_full* window = login("admin", "7192");
  EXPECT_EQ(AppState().UserLevel, 1);
  window->Workplace->click();
  EXPECT_EQ(AppState().EmployeeNo.isEmpty(), false);
  open_all();
  EXPECT_EQ(open_names().size(), 5u);
  // A failed login: only the login window stays.
  login("admin", "wrong");
  EXPECT_EQ(AppState().UserLevel, 0);
  EXPECT_EQ(open_names(), std::set<std::string>{"Tpasswd_full"});
  main.MdiArea().closeAllSubWindows();
  // Logged in again, the windows opened, then the logout closes them all.
  window = login("admin", "7192");
  window->Workplace->click();
  open_all();
  window = login("admin", "7192");
  window->Logout->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(open_names().empty());
  EXPECT_TRUE(AppState().EmployeeNo.isEmpty());
  EXPECT_FALSE(AppState().SaleWindowOpen);
  EXPECT_FALSE(AppState().PurchaseWindowOpen);
  EXPECT_FALSE(AppState().CreditNoteWindowOpen);
}

}  // namespace sdb::app
