/*
 * Copies the party columns of a dataset's current row into plain strings and keeps two separate
 * pointers, one per kind of party, to the window that wants them. The pointers are not owned:
 * nothing here deletes a target.
 */
#include "app/registers/party_pick_target.h"

#include <utility>

#include "app/platform/format.h"
#include "engine/access/dataset_base.h"

namespace sdb::app {

TPickedParty PickedPartyOf(TSDBDataSetBase& row) {
  auto text = [&row](const char* column) { return row.FieldByName(column).AsString(); };
  TPickedParty party;
  party.CustNo = text("CUST_NO");
  party.CustName = text("CUST_NAME");
  party.CustCard = text("CUST_CARD");
  party.CustBirth = text("CUST_BIRTH");
  party.Add1 = text("CUST_ADD1");
  party.Add2 = text("CUST_ADD2");
  party.Add4 = text("CUST_ADD4");
  party.Zip = text("CUST_ZIP");
  party.Tel = text("CUST_TEL");
  party.Fax = text("CUST_FAX");
  party.Cre = text("CUST_CRE");
  // Read as a number and turned into text, while the other columns are taken as text directly.
  party.Disc = FloatToStr(row.FieldByName("CUST_DISC").AsFloat());
  return party;
}

namespace {
IPartyPickTarget* g_member_target = nullptr;
IPartyPickTarget* g_supplier_target = nullptr;
}  // namespace

IPartyPickTarget* MemberPickTarget() { return g_member_target; }

IPartyPickTarget* SetMemberPickTarget(IPartyPickTarget* target) {
  // Returns the target it replaces, so the caller can put it back; null uninstalls.
  return std::exchange(g_member_target, target);
}

IPartyPickTarget* SupplierPickTarget() { return g_supplier_target; }

IPartyPickTarget* SetSupplierPickTarget(IPartyPickTarget* target) {
  return std::exchange(g_supplier_target, target);
}

}  // namespace sdb::app
