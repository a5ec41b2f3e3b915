/*
 * Builds the list of terms once, on the first call, and gives each caller a reference to that same
 * constant list, valid for the rest of the program's run.
 */
#include "app/registers/credit_terms.h"

namespace sdb::app {

const QStringList& MemberCreditTerms() {
  static const QStringList terms = {
      QStringLiteral("สด"),    QStringLiteral("3 ว."),  QStringLiteral("7 ว."),
      QStringLiteral("15 ว."), QStringLiteral("30 ว."), QStringLiteral("45 ว."),
      QStringLiteral("60 ว."), QStringLiteral("90 ว."), QStringLiteral("120 ว."),
      QStringLiteral("0 ด."),  QStringLiteral("1 ด."),  QStringLiteral("2 ด."),
      QStringLiteral("3 ด."),  QStringLiteral("4 ด."),  QStringLiteral("5 ด."),
      QStringLiteral("6 ด.")};
  return terms;
}

}  // namespace sdb::app
