/*
 * Sends the drawer its opening byte, either for a caller that passes a port or for the window's
 * button. The window reads its port once at construction and keeps it in port_; each press passes
 * that number to the shared routine, which opens, writes and closes the port.
 */
#include "app/members/cash_drawer.h"

#include <QVBoxLayout>
#include <memory>

#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

void OpenCashDrawer(int32_t port, TDrawerCall call) {
  if (port == 0) {
    if (call == TDrawerCall::kButton)
      AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCashDrawer));
    return;
  }
  // Port 9 or -1 ends here silently, even for a button; only 0 has a message.
  if (port < 1 || port > 8) return;
  std::unique_ptr<ISerialPort> serial =
      AppServices().SerialPorts->Open(QStringLiteral("COM%1").arg(port), TSerialSettings{});
  serial->Write(std::string_view("0", 1));
  serial->Close();
}

// The text is converted before the other overload runs, so a bad setting raises for automatic
// calls as well.
void OpenCashDrawer(const QString& port_text, TDrawerCall call) {
  OpenCashDrawer(StrToInt(port_text.toStdString()), call);
}

TPoke::TPoke(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TPoke"), parent) {
  BeginSetup();
  MakeDatabase("d_poke", settings, "Database1");
  EndSetup();
  setWindowTitle(QStringLiteral("Zenda_CashDrawer"));
  auto* layout = new QVBoxLayout(this);
  Button1 = new QPushButton(QStringLiteral("เปิดลิ้นชัก"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));

  // port_ is assigned last, so an error in the query or the conversion leaves it at -1 and the
  // button does nothing.
  RunHandler([this] {
    TSDBQuery& query = Create<TSDBQuery>();
    query.SetName("Query1");
    query.SetDatabaseName(Alias());
    query.SetSQL("select * from tovansys");
    query.Open();
    const std::string text =
        query.IsEmpty() ? std::string() : query.FieldByName("COM_PORT").AsString();
    query.Close();
    port_ = StrToInt(text);
  });
}

TPoke::~TPoke() { FreeComponents(); }

void TPoke::Button1Click() {
  if (port_ < 0) return;  // the setting was no number: its error was shown at creation
  OpenCashDrawer(port_, TDrawerCall::kButton);
}

}  // namespace sdb::app
