// OleVariant: the platform's variant value as typed values exchange it with the component
// layer (parameters, field values).  Only the kinds the engine maps are represented; `vt`
// carries the platform's variant type code.
#pragma once

#include <cstdint>
#include <string>

namespace sdb {

struct OleVariant {
  enum VarType : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,   // signed 16-bit            -> int_value
    varInteger = 3,    // signed 32-bit            -> int_value
    varSingle = 4,     //                          -> real_value
    varDouble = 5,     //                          -> real_value
    varCurrency = 6,   // money as a double        -> real_value
    varDate = 7,       // platform date-time       -> real_value
    varOleStr = 8,     // UTF-16 text              -> wide_value
    varBoolean = 11,   //                          -> bool_value
    varShortInt = 16,  // signed 8-bit             -> int_value
    varByte = 17,      // unsigned 8-bit           -> int_value
    varWord = 18,      // unsigned 16-bit          -> int_value
    varLongWord = 19,  // unsigned 32-bit          -> int_value
    varInt64 = 20,     // signed 64-bit            -> int_value
    varString = 256,   // 8-bit text (256 to 287 are string kinds) -> text_value
  };

  uint16_t vt = varEmpty;
  int64_t int_value = 0;
  double real_value = 0;
  bool bool_value = false;
  std::string text_value;      // code page 874
  std::u16string wide_value;

  static OleVariant Of(uint16_t vt) {
    OleVariant r;
    r.vt = vt;
    return r;
  }
  static OleVariant Null() { return Of(varNull); }
  static OleVariant Int(uint16_t vt, int64_t v) {
    OleVariant r = Of(vt);
    r.int_value = v;
    return r;
  }
  static OleVariant Real(uint16_t vt, double v) {
    OleVariant r = Of(vt);
    r.real_value = v;
    return r;
  }
  static OleVariant Bool(bool v) {
    OleVariant r = Of(varBoolean);
    r.bool_value = v;
    return r;
  }
  static OleVariant Text(std::string v) {
    OleVariant r = Of(varString);
    r.text_value = std::move(v);
    return r;
  }
  static OleVariant Wide(std::u16string v) {
    OleVariant r = Of(varOleStr);
    r.wide_value = std::move(v);
    return r;
  }
};

}  // namespace sdb
