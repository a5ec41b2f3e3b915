/*
 * Holds two process-wide pointers, one for members and one for suppliers, to the object that takes
 * a picked party; both start null, and each setter returns the pointer it replaced.
 */
#include "app/members/party_pick_target.h"

namespace sdb::app {

namespace {
IPartyPickTarget* g_member_target = nullptr;
IPartyPickTarget* g_supplier_target = nullptr;
}  // namespace

IPartyPickTarget* MemberPickTarget() { return g_member_target; }

IPartyPickTarget* SetMemberPickTarget(IPartyPickTarget* target) {
  IPartyPickTarget* previous = g_member_target;
  g_member_target = target;
  return previous;
}

IPartyPickTarget* SupplierPickTarget() { return g_supplier_target; }

IPartyPickTarget* SetSupplierPickTarget(IPartyPickTarget* target) {
  IPartyPickTarget* previous = g_supplier_target;
  g_supplier_target = target;
  return previous;
}

}  // namespace sdb::app
