// What the product register hands to its two label pages: the texts of its code, name and
// first sale-price fields as they show now (code page 874), and the hook through which the
// register asks for a page (kind 13: EAN-13 labels, 128: the other labels).
#pragma once

#include <functional>
#include <string>

namespace sdb::app {

class IProductLabelSource {
 public:
  virtual ~IProductLabelSource() = default;
  virtual std::string Code() const = 0;   // as DBEdit6 shows it
  virtual std::string Name() const = 0;   // as DBEdit7 shows it
  virtual std::string Price() const = 0;  // as DBEdit4 shows it
};

// Installs the printer of the register's label pages (an empty function: none).
void SetProductLabelPrinter(
    std::function<void(int kind /*13 or 128*/, IProductLabelSource&)> printer);

}  // namespace sdb::app
