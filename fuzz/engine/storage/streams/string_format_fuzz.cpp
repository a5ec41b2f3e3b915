// Labels: crypto
// Text formats (copy, HEX, HEXL, MIME64, UU, XX) decoding outside text.  Input: a format
// selector byte, then the text.  Text that decodes gives bytes that encode and decode back to
// themselves; text a format refuses raises the format's error, nothing else.
#include <cstdint>
#include <string>

#include "engine/storage/streams/string_format.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  static constexpr int32_t kFormats[] = {1, 16, 1016, 4196, 21845, 22616, -1, 12345};
  if (size < 1) return 0;
  const int32_t format_id = kFormats[data[0] % 8];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int32_t length = static_cast<int32_t>(size - 1);

  const TStringFormat* format = FindStringFormat(format_id);
  if (format != nullptr) {
    Refused([&] { format->Accepts(text, length, true); });
    Refused([&] { format->Accepts(text, length, false); });
  }
  std::string bytes;
  if (Refused([&] { bytes = ConvertFromStringFormat(format_id, text, length); })) return 0;
  std::string encoded;
  if (Refused([&] {
        encoded = ConvertToStringFormat(format_id, bytes.data(), static_cast<int32_t>(bytes.size()));
      }))
    Finding("text format", "decoded bytes cannot be encoded");
  std::string back;
  if (Refused([&] {
        back = ConvertFromStringFormat(format_id, encoded.data(), static_cast<int32_t>(encoded.size()));
      }))
    Finding("text format", "encoded text cannot be decoded");
  if (back != bytes) Finding("text format", "round trip differs");
  return 0;
}
