// The program started as `main` starts it (TProgram), in this process, offscreen, on a fresh
// empty working folder: the first start makes the data folder with the data-file creator.
// Only what a test machine lacks is replaced:
// - the printer: TPdfPrinter writes every previewed or printed page set as a PDF file in the
//   test's folder through the report layer's own PDF writer (each file listed in Printed);
// - the clock: TFakeClock (Clock.Time, a fixed day unless the test moves it);
// - the answers to message boxes: TAnsweringBoxes (rules by text, every box logged);
// - the serial port: TFakeSerialPortFactory (the cash drawer's bytes).
// A modal dialog that a window opens while the test runs is a failure of the test and is
// closed, so a test never hangs in a modal loop.
//
// The test drives the program as a user does: Menu("mmoutstock") chooses a menu item (failing
// when the item is hidden, disabled or under a disabled menu) and answers the window it opened;
// Press(window, "บันทึก") clicks the window's own button found by its caption; Type and Leave
// fill and leave a field with key events; GridRows reads what a grid shows.  The PDFs are read
// back with PdfText (pdftotext) and their barcodes scanned on the whole page with Barcodes
// (pdftoppm at 300 dpi, zbarimg).
//
//   class DayTest : public sdb::app::testing::TProgramTest {};
//   TEST_F(DayTest, Deposit) {
//     Login("admin", "7192");
//     QWidget* w = Menu("N37");
//     Type(Find<QLineEdit>(w, "Edit1"), "000001");
//     Press(w, "บันทึก");
//     ASSERT_EQ(Printer.Printed.size(), 1u);
//     EXPECT_TRUE(PdfText(Printer.Printed[0].Path).contains("1,000.00"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main/program.h"
#include "app/platform/mdi_child_window.h"
#include "app/platform/message_box_service.h"
#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_painter.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/main_menu.h"
#include "app/shell/main_window.h"
#include "tests/app/platform/qt_test_app.h"

// gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace sdb::app::testing {

// The test machine's printer: each page set previewed or printed becomes a PDF file
// "<folder>/NNN-<output>.pdf" written by the report layer's own writer, every copy included;
// the layout's after-events run as after a real preview or print.  SavePdf writes where it is
// told, as the program's own sink does.
class TPdfPrinter : public IReportSink {
 public:
  struct TPrinted {
    TReportOutput Output;
    QString Title;  // the layout's title (its name in a print queue)
    QString Path;   // the PDF file
    int Pages = 0;  // pages of one copy
    int Copies = 1;
    QString PreviewTitle;  // the title its preview window has (PreviewTitle of the layer)
  };

  explicit TPdfPrinter(QString folder) : folder_(std::move(folder)) {}

  TReportResult Preview(TReportLayout& layout) override {
    const TReportResult result = Write(layout, TReportOutput::kPreview, {});
    if (result == TReportResult::kDone && layout.AfterPreview) layout.AfterPreview(layout);
    return result;
  }
  TReportResult Print(TReportLayout& layout) override {
    const TReportResult result = Write(layout, TReportOutput::kPrint, {});
    if (result == TReportResult::kDone && layout.AfterPrint) layout.AfterPrint(layout);
    return result;
  }
  TReportResult SavePdf(TReportLayout& layout, const QString& path) override {
    const TReportResult result = Write(layout, TReportOutput::kPdf, path);
    if (result == TReportResult::kDone && layout.AfterPrint) layout.AfterPrint(layout);
    return result;
  }

  // Every page set in the order it came.
  std::vector<TPrinted> Printed;

 private:
  TReportResult Write(TReportLayout& layout, TReportOutput output, QString path) {
    const TReportPageModel model = BuildPages(layout);
    if (model.Pages.empty()) return TReportResult::kNotPrinted;
    if (path.isEmpty()) {
      static const char* kinds[] = {"preview", "print", "pdf"};
      path = QDir(folder_).filePath(QStringLiteral("%1-%2.pdf")
                                        .arg(Printed.size() + 1, 3, 10, QLatin1Char('0'))
                                        .arg(QLatin1String(kinds[static_cast<int>(output)])));
    }
    if (!WriteReportPdf(model, path, layout.Title)) return TReportResult::kFailed;
    Printed.push_back({output, layout.Title, path, static_cast<int>(model.Pages.size()),
                       model.Copies, PreviewTitle(layout)});
    return TReportResult::kDone;
  }

  QString folder_;
};

// Message boxes answered by rules: the first rule whose text is part of the box's text (or of
// an input box's prompt) answers it; a rule made with `once` is used up by its first box.
// Without a rule a plain box is acknowledged, a question answered No and an input box
// cancelled.  Every box is logged.
class TAnsweringBoxes : public IMessageBoxService {
 public:
  using TShown = TScriptedMessageBoxService::Shown;

  void Answer(const QString& contains, TMsgAnswer answer, bool once = true) {
    rules_.push_back({contains, answer, std::nullopt, once});
  }
  void Input(const QString& prompt_contains, const QString& text, bool once = true) {
    rules_.push_back({prompt_contains, TMsgAnswer::kOk, text, once});
  }

  TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text,
                  TMsgButtons buttons) override {
    Log.push_back({kind, caption, text, buttons});
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
      if (rule->Input || !text.contains(rule->Contains)) continue;
      const TMsgAnswer answer = rule->Answer;
      if (rule->Once) rules_.erase(rule);
      return answer;
    }
    return buttons == TMsgButtons::kYesNo ? TMsgAnswer::kNo : TMsgAnswer::kOk;
  }
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& /*value*/) override {
    Log.push_back({TMsgKind::kInput, caption, prompt, TMsgButtons::kOk});
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
      if (!rule->Input || !prompt.contains(rule->Contains)) continue;
      const std::optional<QString> text = rule->Input;
      if (rule->Once) rules_.erase(rule);
      return text;
    }
    return std::nullopt;
  }

  // The texts of every box shown, in order.
  QStringList Texts() const {
    QStringList texts;
    for (const TShown& shown : Log) texts << shown.text;
    return texts;
  }
  // The texts shown since the last call.
  QStringList TakeTexts() {
    QStringList texts;
    for (size_t i = taken_; i < Log.size(); ++i) texts << Log[i].text;
    taken_ = Log.size();
    return texts;
  }

  std::vector<TShown> Log;

 private:
  struct TRule {
    QString Contains;
    TMsgAnswer Answer;
    std::optional<QString> Input;
    bool Once;
  };
  std::vector<TRule> rules_;
  size_t taken_ = 0;
};

class TProgramTest : public ::testing::Test {
 protected:
  TProgramTest()
      : working_(QDir(dir_.path()).filePath("run")),
        printed_(QDir(dir_.path()).filePath("printed")),
        Printer(printed_) {
    QDir().mkpath(working_);
    QDir().mkpath(printed_);
    Clock.Time = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0));
  }
  ~TProgramTest() override { Stop(); }

  void SetUp() override { Start(); }

  // Starts the program on the working folder (again after Stop: the data folder is kept).
  virtual void Start() {
    TProgramServices replaced;
    replaced.ReportSink = &Printer;
    replaced.Clock = &Clock;
    replaced.SerialPorts = &SerialPorts;
    replaced.MessageBoxes = &Boxes;
    program_ = std::make_unique<TProgram>(working_, replaced);
    program_->MainWindow().resize(1280, 900);
    program_->MainWindow().show();
    QApplication::setActiveWindow(&program_->MainWindow());
    modal_watch_ = std::make_unique<QTimer>();
    QObject::connect(modal_watch_.get(), &QTimer::timeout, [] { CloseModal(); });
    modal_watch_->start(100);
    Settle();
  }
  // Ends the program as the process would: its windows go, the services are put back.
  void Stop() {
    modal_watch_.reset();
    program_.reset();
  }

  // The watch that fails and closes a modal window the test reached, off (a test that opens a
  // real modal box on purpose and closes it itself) or on again.
  void WatchModals(bool on) {
    if (on)
      modal_watch_->start(100);
    else
      modal_watch_->stop();
  }

  TProgram& Program() { return *program_; }
  TMAIN& Main() { return program_->MainWindow(); }
  const QString& WorkingFolder() const { return working_; }
  // The data folder the first start made ("<working>/data/").
  QString DataFolder() const { return QDir(working_).filePath("data") + "/"; }
  const QString& PrintFolder() const { return printed_; }

  // Lets queued events and timers of the windows run, and frees the windows closed meanwhile
  // (the program's event loop would; a test runs outside any loop, where Qt keeps them).
  static void Settle(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // --- The menu -------------------------------------------------------------------------

  // True when menu item `item` can be chosen: visible, enabled, and every menu above it too.
  bool Reachable(const char* item) {
    QAction* action = Main().MenuAction(QString::fromUtf8(item));
    if (action == nullptr || !action->isVisible() || !action->isEnabled()) return false;
    for (const TMenuItem& entry : MenuItems())
      if (std::string(entry.Name) == item)
        return entry.Parent[0] == '\0' || Reachable(entry.Parent);
    return false;
  }
  // Chooses menu item `item` as the user does (a failure when it cannot be chosen) and answers
  // the child window of the item's class that is open afterwards (null for items without one).
  TMdiChildWindow* Menu(const char* item) {
    if (!Reachable(item)) {
      ADD_FAILURE() << "menu item " << item << " cannot be chosen";
      return nullptr;
    }
    Main().MenuAction(QString::fromUtf8(item))->trigger();
    Settle();
    for (const TMenuItem& entry : MenuItems())
      if (std::string(entry.Name) == item && entry.Target[0] != '\0') {
        TMdiChildWindow* window = Main().FindWindow(QString::fromUtf8(entry.Target));
        if (window != nullptr) Activate(window);
        return window;
      }
    return nullptr;
  }
  // Brings `window` to the front as a click on it does.
  void Activate(TMdiChildWindow* window) {
    if (window->SubWindow() != nullptr) Main().MdiArea().setActiveSubWindow(window->SubWindow());
    Settle();
  }

  // Runs command `item` as the program runs a command that has no visible menu item, and
  // answers the child window of the item's class (null for items without one).
  TMdiChildWindow* Command(const char* item) {
    EXPECT_TRUE(Main().RunCommand(QString::fromUtf8(item))) << item;
    Settle();
    for (const TMenuItem& entry : MenuItems())
      if (std::string(entry.Name) == item) {
        TMdiChildWindow* window = Main().FindWindow(QString::fromUtf8(entry.Target));
        if (window != nullptr) Activate(window);
        return window;
      }
    return nullptr;
  }
  // Opens a command's window: a menu item when the menu shows it, else the command itself the
  // way the program runs a command with no visible item.
  TMdiChildWindow* Open(const char* item, const char* window_class) {
    if (Reachable(item)) return Menu(item);
    Main().RunCommand(QString::fromUtf8(item));
    Settle();
    TMdiChildWindow* window = Main().FindWindow(QString::fromUtf8(window_class));
    if (window != nullptr) Activate(window);
    return window;
  }
  static void ExpectHolds(const QString& text, const std::vector<const char*>& parts) {
    for (const char* part : parts)
      EXPECT_TRUE(text.contains(U(part))) << "missing \"" << part << "\" in\n"
                                          << text.toStdString();
  }
  static void ExpectLacks(const QString& text, const std::vector<const char*>& parts) {
    for (const char* part : parts)
      EXPECT_FALSE(text.contains(U(part))) << "\"" << part << "\" in\n" << text.toStdString();
  }

  // --- Shared steps and checks --------------------------------------------------------------

  static QString U(const char* text) { return QString::fromUtf8(text); }
  // The boxes shown since the last call, for a failure's message.
  std::string Shown() { return Boxes.TakeTexts().join(" | ").toStdString(); }

  // A new document in a sales or purchase window: "เพิ่ม", the party code and Enter, the first
  // staff member, "บันทึก" (the first number of its kind asked once).
  void NewDocument(QWidget* w, const QString& party) {
    ASSERT_NE(w, nullptr);
    Press(Find(w, "Panel_Toolbar"), U("เพิ่ม"));
    QLineEdit* code = Find<QLineEdit>(w, "Edit2");
    Type(code, party);
    Key(code, Qt::Key_Return);
    // The purchase window knows the staff box by its own form's name.
    auto* staff = w->findChild<QComboBox*>("ComboBox_Sale");
    if (staff == nullptr) staff = w->findChild<QComboBox*>("ComboBox3");
    if (staff != nullptr && staff->count() > 0) staff->setCurrentIndex(0);
    Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
    Press(Find(w, "Panel_Toolbar"), U("บันทึก"));
  }

  // Adds a row to a register window: "เพิ่ม", the fields by name, "บันทึก".
  void AddToRegister(QWidget* w, const std::vector<std::pair<const char*, QString>>& fields) {
    ASSERT_NE(w, nullptr);
    Press(w, U("เพิ่ม"));
    for (const auto& [name, text] : fields) {
      QWidget* field = Find(w, name);
      if (auto* combo = qobject_cast<QComboBox*>(field); combo && !combo->isEditable())
        combo->setCurrentIndex(combo->findText(text));
      else
        Fill(field, text);
    }
    Press(w, U("บันทึก"));
  }

  // One line through the line editor: product code and Enter, quantity, price, "ตกลง".
  void AddLine(QWidget* w, const QString& product, const QString& qty, const QString& price) {
    auto* editor_open = Find<QPushButton>(w, "BitBtn1");
    if (editor_open != nullptr && editor_open->isEnabled() && !Find(w, "MaskEdit1")->isVisible())
      editor_open->click();
    Settle();
    QLineEdit* code = Find<QLineEdit>(w, "MaskEdit1");
    Type(code, product);
    Key(code, Qt::Key_Return);
    Type(Find<QLineEdit>(w, "Edit_Qty"), qty);
    if (!price.isEmpty()) Type(Find<QLineEdit>(w, "Edit_Price"), price);
    Press(w, U("ตกลง"));
  }

  // Logs `user` in through the login window (opened from the menu, closed afterwards); true
  // when the menu shows a logged-in user.
  bool Login(const QString& user, const QString& password) {
    TMdiChildWindow* login = LoginWindow(user, password);
    const bool in = login != nullptr && AppState().UserLevel >= 1 && AppState().UserLevel <= 5;
    CloseWindow(login);
    return in;
  }
  // The same, the login window left open (its user administration shown to a level-1 user).
  TMdiChildWindow* LoginWindow(const QString& user, const QString& password) {
    TMdiChildWindow* login = Menu("mmlogin1");
    if (login == nullptr) return nullptr;
    Type(Find<QLineEdit>(login, "Edit1"), user);
    Type(Find<QLineEdit>(login, "Edit2"), password);
    Press(login, "Login");
    return login;
  }
  // Logs `user` in and enters the workplace ("เข้าที่ทำงาน"), as a clerk starts a shift.
  void EnterWork(const QString& user, const QString& password) {
    TMdiChildWindow* login = LoginWindow(user, password);
    ASSERT_NE(login, nullptr);
    Press(login, U("เข้าที่ทำงาน"));
    Settle();
  }
  // A deposit of `amount` made in the member account window `account` ("ฝาก", the amount,
  // "บันทึก", confirmed).
  void DepositIn(QWidget* account, const QString& amount) {
    Press(account, U("ฝาก"));
    Type(Find<QLineEdit>(account, "Edit_Amount"), amount);
    Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
    Press(account, U("บันทึก"));
  }

  // Closes `window` through its sub-window, as its close box does.
  void CloseWindow(QWidget* window) {
    if (auto* child = qobject_cast<TMdiChildWindow*>(window); child && child->SubWindow())
      child->SubWindow()->close();
    else if (window != nullptr)
      window->close();
    Settle();
  }

  // --- Windows --------------------------------------------------------------------------

  // The child of `root` named `name` (a failure when there is none).
  template <class T = QWidget>
  T* Find(QWidget* root, const char* name) {
    T* found = root != nullptr ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (found == nullptr) ADD_FAILURE() << "no " << name << " in the window";
    return found;
  }
  // The visible button of `root` whose caption, without its accelerator mark, is `caption`.
  static QAbstractButton* Button(QWidget* root, const QString& caption) {
    if (root == nullptr) return nullptr;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
      QString text = button->text();
      text.remove(QLatin1Char('&'));
      if (text.trimmed() == caption.trimmed() && button->isVisibleTo(root)) return button;
    }
    return nullptr;
  }
  // Clicks the button `caption` of `root` as the user does; a failure (and no click) when the
  // window has no such button or it is disabled.  True when it was clicked.
  bool Press(QWidget* root, const QString& caption) {
    QAbstractButton* button = Button(root, caption);
    if (button == nullptr) {
      ADD_FAILURE() << "no button \"" << caption.toStdString() << "\"";
      return false;
    }
    if (!button->isEnabled()) {
      ADD_FAILURE() << "button \"" << caption.toStdString() << "\" is disabled";
      return false;
    }
    button->click();
    Settle();
    return true;
  }

  // Puts the focus on `field` and types `text` key by key over what it held.
  void Type(QWidget* field, const QString& text) {
    if (field == nullptr) return;
    Focus(field);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
      combo->lineEdit()->selectAll();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(FocusTarget(field), &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(FocusTarget(field), &release);
    }
    Settle(1);
  }
  // A key (Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape, ...) on `target`.
  void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (target == nullptr) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
    Settle();
  }
  // The focus on `field`, as a click or a Tab puts it there.
  void Focus(QWidget* field) {
    if (field == nullptr) return;
    field->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != field && QApplication::focusWidget() != FocusTarget(field)) {
      QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
      QApplication::sendEvent(FocusTarget(field), &in);
    }
    Settle(1);
  }
  // The focus leaves `field` (as a Tab takes it to the next one).
  void Leave(QWidget* field) {
    if (field == nullptr) return;
    QWidget* target = FocusTarget(field);
    QWidget* next = field->nextInFocusChain();
    if (QApplication::focusWidget() == target && next != nullptr && next != target) {
      next->setFocus(Qt::TabFocusReason);
    }
    if (QApplication::focusWidget() == target || target->hasFocus()) {
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QApplication::sendEvent(target, &out);
    }
    Settle();
  }
  // Types `text` into `field` and leaves it.
  void Fill(QWidget* field, const QString& text) {
    Type(field, text);
    Leave(field);
  }

  // What grid `grid` shows: each row's display texts, trimmed.
  static std::vector<QStringList> GridRows(QAbstractItemView* grid) {
    std::vector<QStringList> rows;
    if (grid == nullptr || grid->model() == nullptr) return rows;
    const QAbstractItemModel& model = *grid->model();
    for (int r = 0; r < model.rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < model.columnCount(); ++c)
        row << model.data(model.index(r, c)).toString().trimmed();
      rows.push_back(row);
    }
    return rows;
  }

  // Every visible widget of `root`, one a line: class, objectName, caption or text, and
  // "(disabled)" (for finding a window's fields while writing a test).
  static QString Dump(QWidget* root) {
    QString out;
    if (root == nullptr) return out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(root) || w->objectName().startsWith("qt_")) continue;
      QString text;
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
      else if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
      else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
      else if (auto* c = qobject_cast<QComboBox*>(w))
        text = c->currentText();
      else if (w->objectName().isEmpty())
        continue;
      out += QStringLiteral("%1 %2 \"%3\"%4\n")
                 .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text,
                      w->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    return out;
  }

  // --- What was printed ------------------------------------------------------------------

  // The text of `pdf` as pdftotext gives it (every page, the layout kept).
  static QString PdfText(const QString& pdf) { return Tool("pdftotext", {"-layout", pdf, "-"}); }
  // The barcodes zbarimg reads on the whole of page `page` of `pdf` at 300 dpi, as
  // "TYPE:data" lines.
  QStringList Barcodes(const QString& pdf, int page = 1) {
    const QString prefix = QDir(dir_.path()).filePath("scan");
    Tool("pdftoppm", {"-r", "300", "-png", "-f", QString::number(page), "-l", QString::number(page),
                      "-singlefile", pdf, prefix});
    return Tool("zbarimg", {"-q", prefix + ".png"}).split('\n', Qt::SkipEmptyParts);
  }
  // The standard output of a tool (empty when it could not run).
  static QString Tool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  TScopedAppStateReset state_;
  QTemporaryDir dir_;
  QString working_;
  QString printed_;

 public:
  TPdfPrinter Printer;
  TFakeClock Clock;
  TFakeSerialPortFactory SerialPorts;
  TAnsweringBoxes Boxes;

 private:
  static QWidget* FocusTarget(QWidget* field) {
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
      return combo->lineEdit();
    return field;
  }
  // A modal dialog reached by the test: no one would close it, so the test fails and it goes.
  static void CloseModal() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "a modal window opened: " << modal->metaObject()->className() << " "
                    << modal->windowTitle().toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
  }

  std::unique_ptr<TProgram> program_;
  std::unique_ptr<QTimer> modal_watch_;
};

}  // namespace sdb::app::testing
