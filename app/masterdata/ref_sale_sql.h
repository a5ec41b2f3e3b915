// TRef_Sale_Sql: the employee register (table `sale`): the supplier register's window over
// the employees, with salary and commission rate instead of fax, credit term and grade.  Never
// a picker.  User-interface thread only.
#pragma once

#include "app/masterdata/party_register_window.h"

namespace sdb::app {

class TRef_Sale_Sql : public TPartyRegisterWindow {
  Q_OBJECT

 public:
  explicit TRef_Sale_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);

 protected:
  void SetNewRowDefaults() override;
};

}  // namespace sdb::app
