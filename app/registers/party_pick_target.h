// The window a picked member or supplier is handed back to (the sales or purchase document
// window), as the registers see it.
//
// A document window that opens a register in pick mode installs itself as the target and
// removes itself when it closes; the register takes its copy of the target when it is created
// and hands back only while that same target is still installed, so a closed window is never
// written to.  Values are the stored row's (code page 874), not unsaved edits.
// User-interface thread only.
#pragma once

#include <string>

namespace sdb {
class TSDBDataSetBase;
}

namespace sdb::app {

// The party fields handed back.
struct TPickedParty {
  std::string CustNo, CustName, CustCard, CustBirth;
  std::string Add1, Add2, Add4, Zip, Tel, Fax;
  std::string Cre;   // the credit term text
  std::string Disc;  // the discount as text
};

// The party fields of the current row of a dataset over `customer` (or `supply`).
TPickedParty PickedPartyOf(TSDBDataSetBase& row);

class IPartyPickTarget {
 public:
  virtual ~IPartyPickTarget() = default;
  // Fills the document's party record and header fields.
  virtual void TakeParty(const TPickedParty& party) = 0;
  // Recomputes the document's due date from its date and the term just filled in.
  virtual void UpdateDueDate() = 0;
};

// The installed member target (the sales window) and supplier target (the purchase window);
// null when none is open.
IPartyPickTarget* MemberPickTarget();
IPartyPickTarget* SetMemberPickTarget(IPartyPickTarget* target);
IPartyPickTarget* SupplierPickTarget();
IPartyPickTarget* SetSupplierPickTarget(IPartyPickTarget* target);

}  // namespace sdb::app
