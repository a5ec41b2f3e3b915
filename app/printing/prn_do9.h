// The delivery-note variants of the sales layouts, opened by no window: TPrnDO9 on the full page
// (lines numbered, the total quantity so far in each footer) and TPrnDO9s on the half page (the
// product code first).  Titled as a delivery note or a receipt; no member balance; one copy
// whatever NO_COPY says.
#pragma once

#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"

namespace sdb::app {

class TPrnDO9 : public TPrnDO8 {
 public:
  TPrnDO9();

 protected:
  void ApplyTitles() override;
};

class TPrnDO9s : public TPrnDO4s {
 public:
  TPrnDO9s();

 protected:
  void ApplyTitles() override;
};

}  // namespace sdb::app
