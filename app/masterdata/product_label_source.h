// What a product label sheet reads from the product register while it prints: the code, the
// name and the level-1 price exactly as the register's fields show them, as stored text (code
// page 874).  The register window implements IProductLabelSource and stays open, showing the
// product, for as long as the sheet is prepared.
//
// The label area installs the printer with SetProductLabelPrinter; until then (and in tests
// that install nothing) the register's sheet buttons do nothing.  User-interface thread only.
#pragma once

#include <functional>
#include <string>

namespace sdb::app {

class IProductLabelSource {
 public:
  virtual ~IProductLabelSource() = default;
  virtual std::string Code() const = 0;   // the code field ("DBEdit6")
  virtual std::string Name() const = 0;   // the name field ("DBEdit7")
  virtual std::string Price() const = 0;  // the level-1 price field ("DBEdit4")
};

// kind 13: the EAN-13 sheet (the code already checked to hold 13 characters); kind 128: the
// sheet of other codes.  Returns when the sheet's preview is closed.
using TProductLabelPrinter = std::function<void(int kind, IProductLabelSource& source)>;

// Installs `printer` (an empty one uninstalls); returns the one installed before.
TProductLabelPrinter SetProductLabelPrinter(TProductLabelPrinter printer);
// The installed printer (empty when none).
const TProductLabelPrinter& ProductLabelPrinter();

}  // namespace sdb::app
