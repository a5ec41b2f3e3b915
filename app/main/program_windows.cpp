// Every window class the program has built, registered for the main menu.  An area of the
// program adds its registration call here.
#include "app/documents/billing_windows.h"
#include "app/documents/creditnote1.h"
#include "app/documents/mobile.h"
#include "app/labels/label_windows.h"
#include "app/masterdata/party_register_window.h"
#include "app/masterdata/product_windows.h"
#include "app/members/account_windows.h"
#include "app/members/lookup_editor_window.h"
#include "app/members/member_reports.h"
#include "app/members/ref_cust_sql.h"
#include "app/members/statement_windows.h"
#include "app/reports/report_windows.h"
#include "app/shell/about_windows.h"
#include "app/shell/login_windows.h"
#include "app/shell/tool_windows.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterProgramWindows() {
  RegisterLoginWindows();
  RegisterToolWindows();
  RegisterMemberLookupWindows();
  RegisterShellWindows();
  RegisterAccountWindows();
  RegisterMemberWindows();
  RegisterStatementWindows();
  RegisterPartyWindows();
  RegisterMemberReportWindows();
  RegisterCreditNoteWindows();
  RegisterDocumentWindows();
  RegisterBillingWindows();
  RegisterMasterdataWindows();
  RegisterLabelWindows();
  RegisterReportWindows();
}

}  // namespace sdb::app
