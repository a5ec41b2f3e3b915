// The credit terms a party (a member, a supplier) may have, as the registers offer them and
// their saves check them.
#pragma once

#include <QStringList>

namespace sdb::app {

// The 16 credit terms, "สด" first.
const QStringList& MemberCreditTerms();

}  // namespace sdb::app
