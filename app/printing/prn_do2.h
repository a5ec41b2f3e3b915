// The bilingual sales layouts opened by no window: TPrnDO2 (the product code first) and TPrnDO1
// (the lines numbered), full Letter pages titled as a temporary delivery note, a receipt or a
// tax invoice, their captions in Thai with English beside or under them.  No member balance, no
// dashed number; one copy whatever NO_COPY says.
#pragma once

#include <vector>

#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

std::vector<TElementRow> PrnDO2Rows();

class TPrnDO2 : public TDocumentLayout {
 public:
  TPrnDO2() : TPrnDO2(PrnDO2Rows()) {}

 protected:
  explicit TPrnDO2(std::vector<TElementRow> rows);
  void ApplyTitles() override;
  void AfterFill() override;

  std::vector<TElementRow> rows_;
};

class TPrnDO1 : public TPrnDO2 {
 public:
  TPrnDO1();
};

}  // namespace sdb::app
