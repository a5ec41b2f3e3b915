// Text encodings of binary data: the TStringFormat family and its registry.
//
// Each format is one process-wide object of its class.  Formats are found by their id in a
// registry filled at start-up with the six formats below; the default format is MIME Base64.
//
//   class                 id     display name
//   TStringFormat          1     "copy Input to Output"
//   TStringFormat_HEX     16     "Hexadecimal"
//   TStringFormat_HEXL  1016     "Hexadecimal lowercase"
//   TStringFormat_MIME64 4196    "MIME Base 64"
//   TStringFormat_UU   21845     "UU Coding"
//   TStringFormat_XX   22616     "XX Coding"
//
// Bytes are carried in std::string.  A negative input length means the input runs up to its
// terminating zero byte.  Decoding never reads or writes outside the given input and output:
// text that cannot be a valid encoding (a misplaced or surplus pad, a line shorter than its
// length character) raises EStringFormat "Input is not an valid %s Format.".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// Text that is no valid encoding, or an unknown format (no native code).
class EStringFormat : public ESDBException {
 public:
  explicit EStringFormat(const std::string& message) : ESDBException(Err::kNone, message) {}
};

constexpr int32_t kDefaultStringFormatID = 4196;

class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  static const TStringFormat& Instance();

  // Text in this format to bytes.  Raises EStringFormat for text that cannot be decoded.
  virtual std::string FromText(const char* text, int32_t length) const;
  // Bytes to text in this format.
  virtual std::string ToText(const void* data, int32_t length) const;
  virtual std::string_view DisplayName() const { return "copy Input to Output"; }
  virtual int32_t FormatID() const { return 1; }
  // Whether the input can be converted: bytes (is_text false) always can; a text must be made
  // of the format's characters (and, for UU and XX, of well-formed lines).
  virtual bool Accepts(const char* data, int32_t length, bool is_text) const;

 protected:
  TStringFormat() = default;
  // Raises "Input is not an valid %s Format." with this format's display name.
  [[noreturn]] void RaiseInvalid() const;
};

class TStringFormat_HEX : public TStringFormat {
 public:
  static const TStringFormat_HEX& Instance();
  std::string FromText(const char* text, int32_t length) const override;
  std::string ToText(const void* data, int32_t length) const override;
  std::string_view DisplayName() const override { return "Hexadecimal"; }
  int32_t FormatID() const override { return 16; }
  bool Accepts(const char* data, int32_t length, bool is_text) const override;
  // The format's symbols followed by the characters decoding skips.
  virtual std::string_view Alphabet() const;

 protected:
  TStringFormat_HEX() = default;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  static const TStringFormat_HEXL& Instance();
  std::string_view DisplayName() const override { return "Hexadecimal lowercase"; }
  int32_t FormatID() const override { return 1016; }
  std::string_view Alphabet() const override;

 protected:
  TStringFormat_HEXL() = default;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  static const TStringFormat_MIME64& Instance();
  // Drops every character outside the 64 symbols and "=", then decodes.  Raises EStringFormat
  // when a pad is followed by a symbol, when more than two pads end the text, or when the
  // symbols leave a single character in the last group.
  std::string FromText(const char* text, int32_t length) const override;
  std::string ToText(const void* data, int32_t length) const override;
  std::string_view DisplayName() const override { return "MIME Base 64"; }
  int32_t FormatID() const override { return 4196; }
  std::string_view Alphabet() const override;

 protected:
  TStringFormat_MIME64() = default;
};

class TStringFormat_UU : public TStringFormat {
 public:
  static const TStringFormat_UU& Instance();
  // Lines of a length character (0 to 45 bytes) and 4 characters per 3 bytes.  Raises
  // EStringFormat for a length character outside 0 to 45 and for a line that ends before its
  // length is complete.
  std::string FromText(const char* text, int32_t length) const override;
  std::string ToText(const void* data, int32_t length) const override;
  std::string_view DisplayName() const override { return "UU Coding"; }
  int32_t FormatID() const override { return 21845; }
  bool Accepts(const char* data, int32_t length, bool is_text) const override;
  virtual std::string_view Alphabet() const;

 protected:
  TStringFormat_UU() = default;

 private:
  // Decodes into `out` (when not null); false for text that is not well formed.
  bool Decode(std::string_view text, std::string* out) const;
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  static const TStringFormat_XX& Instance();
  std::string_view DisplayName() const override { return "XX Coding"; }
  int32_t FormatID() const override { return 22616; }
  std::string_view Alphabet() const override;

 protected:
  TStringFormat_XX() = default;
};

// The registered format of `format_id` (-1 the default), or null.
const TStringFormat* FindStringFormat(int32_t format_id);
// Registers `format`, replacing a format of the same id.  Meant for start-up.
void RegisterStringFormat(const TStringFormat& format);
// Removes the format of `format_id` (a module that brought it is unloaded).
void UnregisterStringFormat(int32_t format_id);

// Bytes to the text of format `format_id`.  Empty input gives empty text.  Raises
// EStringFormat "String Format "%d" not exists." for an unregistered id and "Input can not be
// convert to %s Format." when the format refuses the bytes.
std::string ConvertToStringFormat(int32_t format_id, const void* data, int32_t length);
// Text of format `format_id` to bytes.  As above, with "Input is not an valid %s Format." for
// a text the format refuses.
std::string ConvertFromStringFormat(int32_t format_id, const char* text, int32_t length);

}  // namespace sdb
