/*
 * Converts bytes to text encodings and back, and finds the converter by a numeric id. The two
 * Convert functions at the end are the usual way in: they return early on empty input, look the
 * format up in a mutex-guarded map, ask it whether it accepts the input, and then call its ToText
 * or FromText. Hexadecimal and UU coding are written against a virtual Alphabet, so their variants
 * mostly just supply another character table. An alphabet holds the symbols in order of value,
 * followed by characters that are permitted in a text but carry no data.
 */
#include "engine/storage/streams/string_format.h"

#include <array>
#include <cstring>
#include <map>

#include "engine/platform/mutex.h"
#include "engine/storage/core/sdb_format.h"

namespace sdb {

namespace {

// A null pointer gives an empty view whatever the length. The view borrows the caller's memory, so
// it must not outlive the call that made it.
std::string_view TextOf(const char* text, int32_t length) {
  if (text == nullptr) return {};
  if (length < 0) return std::string_view(text, std::strlen(text));
  return std::string_view(text, static_cast<size_t>(length));
}

// With a negative length, binary data ends at its first zero byte; data that may contain zeros
// needs an explicit length.
std::string_view BytesOf(const void* data, int32_t length) {
  return TextOf(static_cast<const char*>(data), length);
}

// Decoding table of an alphabet's first `symbols` characters: value or -1.
struct DecodeTable {
  std::array<int8_t, 256> value;
  DecodeTable(std::string_view alphabet, size_t symbols) {
    value.fill(-1);
    // The cast to uint8_t keeps characters above 127 from becoming negative indexes where char is
    // signed. Values stay below 64 in the calls here, so they fit int8_t and never collide with
    // -1.
    for (size_t i = 0; i < symbols; ++i) value[static_cast<uint8_t>(alphabet[i])] = int8_t(i);
  }
  int Of(char c) const { return value[static_cast<uint8_t>(c)]; }
};

bool AllInTable(std::string_view text, std::string_view table) {
  std::array<bool, 256> known{};
  for (char c : table) known[static_cast<uint8_t>(c)] = true;
  for (char c : text) {
    if (!known[static_cast<uint8_t>(c)]) return false;
  }
  return true;
}

// Characters that decoding skips, shared by the hexadecimal tables.
constexpr std::string_view kHexSkippedCommon = "hHx()[]{},;:-_/\\*+\"'\t\n\r";

constexpr char kMimeSymbols[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// ---- TStringFormat: copy -----------------------------------------------------------------

const TStringFormat& TStringFormat::Instance() {
  // Built on the first call, by one thread only, and kept until the program ends, so the registry
  // can hold its plain address.
  static const TStringFormat format;
  return format;
}

std::string TStringFormat::FromText(const char* text, int32_t length) const {
  return std::string(TextOf(text, length));
}

std::string TStringFormat::ToText(const void* data, int32_t length) const {
  return std::string(BytesOf(data, length));
}

bool TStringFormat::Accepts(const char*, int32_t, bool) const { return true; }

void TStringFormat::RaiseInvalid() const {
  // DisplayName is virtual, so code inherited from a base format still names the derived format in
  // the message.
  throw EStringFormat(SdbFormat("Input is not an valid %s Format.", {DisplayName()}));
}

// ---- Hexadecimal -------------------------------------------------------------------------

const TStringFormat_HEX& TStringFormat_HEX::Instance() {
  static const TStringFormat_HEX format;
  return format;
}

std::string_view TStringFormat_HEX::Alphabet() const {
  // The first 16 characters must stay the digits in order of value, as ToText indexes them; the
  // rest only widens what Accepts lets through. The string is static because the returned view
  // points into it.
  static const std::string table =
      std::string("0123456789ABCDEF") + "X$" + " abcdef" + std::string(kHexSkippedCommon);
  return table;
}

std::string TStringFormat_HEX::ToText(const void* data, int32_t length) const {
  const std::string_view bytes = BytesOf(data, length);
  // The virtual call is what makes the lowercase variant work: it inherits this method and only
  // swaps the digits.
  const std::string_view digits = Alphabet().substr(0, 16);
  std::string text(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // High half first: 0x1F gives digits[1] and digits[15], hence "1F".
    text[2 * i] = digits[b >> 4];
    text[2 * i + 1] = digits[b & 15];
  }
  return text;
}

// Digits are recognised by character range and not through Alphabet, so both hexadecimal formats
// read either case. Other characters are skipped here; refusing foreign ones is the job of
// Accepts.
std::string TStringFormat_HEX::FromText(const char* text, int32_t length) const {
  const std::string_view in = TextOf(text, length);
  std::string out;
  out.reserve(in.size() / 2);
  bool prefix_seen = false;
  int pending = -1;  // the high half of a byte still waiting for its low half
  for (char c : in) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c == 'x' || c == 'X' || c == '$') {
      // The first prefix mark starts the value anew: "0x1F" is the byte 0x1F.
      if (!prefix_seen) {
        prefix_seen = true;
        out.clear();
        // Drops the 0 of "0x", which would otherwise pair with the next digit: "0x1F" would start
        // with the byte 0x01.
        pending = -1;
      }
      continue;
    } else {
      continue;
    }
    if (pending < 0) {
      pending = digit;
    } else {
      // A byte is stored only once both halves are known: 1 and 15 give 1 << 4 | 15 = 0x1F.
      out.push_back(static_cast<char>(pending << 4 | digit));
      pending = -1;
    }
  }
  return out;
}

bool TStringFormat_HEX::Accepts(const char* data, int32_t length, bool is_text) const {
  if (!is_text) return true;
  // The MIME format inherits this check and is tested against its own table through the virtual
  // Alphabet.
  return AllInTable(TextOf(data, length), Alphabet());
}

const TStringFormat_HEXL& TStringFormat_HEXL::Instance() {
  static const TStringFormat_HEXL format;
  return format;
}

std::string_view TStringFormat_HEXL::Alphabet() const {
  static const std::string table =
      std::string("0123456789abcdef") + "X$" + " ABCDEF" + std::string(kHexSkippedCommon);
  return table;
}

// ---- MIME Base64 -------------------------------------------------------------------------

const TStringFormat_MIME64& TStringFormat_MIME64::Instance() {
  static const TStringFormat_MIME64 format;
  return format;
}

std::string_view TStringFormat_MIME64::Alphabet() const {
  // Serves the character check only; encoding and decoding use kMimeSymbols directly. The "=" must
  // be listed, or padded text would be refused.
  static const std::string table = std::string(kMimeSymbols) + "=" + " $()[]{},;:-_\\*\"'\t\n\r";
  return table;
}

std::string TStringFormat_MIME64::ToText(const void* data, int32_t length) const {
  const std::string_view bytes = BytesOf(data, length);
  std::string text;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit values: "Man" is 0x4D616E,
    // which splits into 19, 22, 5 and 46, giving "TWFu".
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    text.push_back(kMimeSymbols[v >> 18]);
    text.push_back(kMimeSymbols[(v >> 12) & 63]);
    text.push_back(kMimeSymbols[(v >> 6) & 63]);
    text.push_back(kMimeSymbols[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The absent bytes count as zero bits and pads replace the symbols made only of them: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    text.push_back(kMimeSymbols[v >> 18]);
    text.push_back(kMimeSymbols[(v >> 12) & 63]);
    text.push_back(rest == 2 ? kMimeSymbols[(v >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

std::string TStringFormat_MIME64::FromText(const char* text, int32_t length) const {
  static const DecodeTable table(kMimeSymbols, 64);
  const std::string_view in = TextOf(text, length);
  std::string out;
  out.reserve(in.size() / 4 * 3 + 3);
  uint32_t group = 0;
  size_t symbols = 0;  // symbols read so far
  size_t pads = 0;     // pads read so far; only pads may follow the first one
  for (char c : in) {
    if (c == '=') {
      ++pads;
      continue;
    }
    const int v = table.Of(c);
    // Skipping comes before the pad check, so a line break after the final pads does no harm.
    if (v < 0) continue;
    if (pads > 0) RaiseInvalid();  // a pad in the middle of the text
    group = group << 6 | uint32_t(v);
    if (++symbols % 4 == 0) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      // Each group must start from zero, since the shift after the loop assumes that only the tail
      // symbols are in it.
      group = 0;
    }
  }
  // The last group: 2 symbols give 1 byte, 3 give 2.  A lone symbol, or pads beyond what the
  // group can take ("====", "YWJj="), is not Base64; the missing pads of a short group are
  // supplied.
  const size_t tail = symbols % 4;
  if (tail == 1 || pads > (tail == 0 ? 0 : 4 - tail)) RaiseInvalid();
  if (tail >= 2) {
    // Moves a short group to where a full one would have its bits: "TQ" holds 19 and 16, so 1232
    // << 12 is 0x4D0000 and the top byte is 0x4D.
    group <<= 6 * (4 - tail);
    out.push_back(static_cast<char>(group >> 16));
    if (tail == 3) out.push_back(static_cast<char>(group >> 8));
  }
  return out;
}

// ---- UU and XX coding --------------------------------------------------------------------

namespace {
// A full line holds 15 groups of 3 bytes, so it takes 60 characters plus the length character, the
// 61 used in the reserve of ToText.
constexpr int kUULineBytes = 45;

std::string MakeUUAlphabet() {
  // Value 0 is written as a backquote instead of a space, so the space can be among the skipped
  // characters. Codes 33 to 95 follow as values 1 to 63.
  std::string table(1, '`');
  for (int c = 33; c <= 95; ++c) table.push_back(static_cast<char>(c));
  return table + " \t\n\r";
}
}  // namespace

const TStringFormat_UU& TStringFormat_UU::Instance() {
  static const TStringFormat_UU format;
  return format;
}

std::string_view TStringFormat_UU::Alphabet() const {
  static const std::string table = MakeUUAlphabet();
  return table;
}

std::string TStringFormat_UU::ToText(const void* data, int32_t length) const {
  const std::string_view bytes = BytesOf(data, length);
  const std::string_view symbols = Alphabet();
  std::string text;
  text.reserve(bytes.size() / kUULineBytes * 61 + 64);
  for (size_t line = 0; line < bytes.size(); line += kUULineBytes) {
    const size_t n = std::min<size_t>(kUULineBytes, bytes.size() - line);
    // The length is itself written as a symbol, and no line break follows the line: the decoder
    // finds the next line by counting. "Cat" becomes "#0V%T", where "#" stands for 3.
    text.push_back(symbols[n]);
    for (size_t i = 0; i < n; i += 3) {
      uint32_t v = 0;
      for (size_t k = 0; k < 3; ++k) {
        // Positions past the end of the line are filled with zero bits to complete the group; the
        // decoder drops them again with the help of the length character.
        v = v << 8 | (i + k < n ? uint8_t(bytes[line + i + k]) : 0u);
      }
      text.push_back(symbols[v >> 18]);
      text.push_back(symbols[(v >> 12) & 63]);
      text.push_back(symbols[(v >> 6) & 63]);
      text.push_back(symbols[v & 63]);
    }
  }
  return text;
}

bool TStringFormat_UU::Decode(std::string_view text, std::string* out) const {
  // Built on every call because Alphabet differs between UU and XX; a static table would keep the
  // symbols of whichever format came first.
  const DecodeTable table(Alphabet(), 64);
  size_t pos = 0;
  // Passes over characters that are not symbols, so line breaks may stand anywhere, even inside a
  // group. Returns -1 only at the end of the text.
  auto next_symbol = [&]() -> int {
    while (pos < text.size()) {
      const int v = table.Of(text[pos++]);
      if (v >= 0) return v;
    }
    return -1;
  };
  for (;;) {
    const int line_length = next_symbol();
    // Running out of symbols is valid only here, between lines. A line of length 0 skips the group
    // loop and comes straight back to this point.
    if (line_length < 0) return true;  // the text has ended
    if (line_length > kUULineBytes) return false;
    for (int done = 0; done < line_length; done += 3) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        const int s = next_symbol();
        if (s < 0) return false;  // the line is shorter than its length says
        v = v << 6 | uint32_t(s);
      }
      if (out != nullptr) {
        // The last group may hold fewer than three real bytes: a line of 4 keeps 3 from the first
        // group and 1 from the second.
        const int keep = std::min(3, line_length - done);
        for (int k = 0; k < keep; ++k) out->push_back(static_cast<char>(v >> (16 - 8 * k)));
      }
    }
  }
}

std::string TStringFormat_UU::FromText(const char* text, int32_t length) const {
  const std::string_view in = TextOf(text, length);
  std::string out;
  out.reserve(in.size() / 4 * 3);
  // On failure, the lines decoded so far are discarded with the local string.
  if (!Decode(in, &out)) RaiseInvalid();
  return out;
}

bool TStringFormat_UU::Accepts(const char* data, int32_t length, bool is_text) const {
  if (!is_text) return true;
  const std::string_view in = TextOf(data, length);
  // The character check is needed as well, because Decode silently skips foreign characters. The
  // null output makes Decode test the line structure without storing bytes.
  return AllInTable(in, Alphabet()) && Decode(in, nullptr);
}

const TStringFormat_XX& TStringFormat_XX::Instance() {
  static const TStringFormat_XX format;
  return format;
}

std::string_view TStringFormat_XX::Alphabet() const {
  // The order sets the values: "+" is 0, "0" is 2, "A" is 12 and "a" is 38, so a full line of 45
  // bytes starts with "h".
  static const std::string table =
      std::string("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") +
      " \"()[]'\t\n\r";
  return table;
}

// ---- Registry ----------------------------------------------------------------------------

namespace {

struct Registry {
  platform::Mutex mutex;
  // Holds plain pointers and owns nothing, so a registered format must stay alive while it can be
  // found or is still in use.
  std::map<int32_t, const TStringFormat*> formats GUARDED_BY(mutex);
  Registry() {
    const TStringFormat* initial[] = {
        &TStringFormat::Instance(),        &TStringFormat_HEX::Instance(),
        &TStringFormat_HEXL::Instance(),   &TStringFormat_MIME64::Instance(),
        &TStringFormat_UU::Instance(),     &TStringFormat_XX::Instance()};
    // No lock is taken here: the constructor runs inside the initialisation of the static in
    // TheRegistry, which other threads wait for.
    for (const TStringFormat* f : initial) formats[f->FormatID()] = f;
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

const TStringFormat& RequireFormat(int32_t format_id) {
  // Repeated from FindStringFormat so that the error message shows the real id 4196 and not -1.
  if (format_id == -1) format_id = kDefaultStringFormatID;
  const TStringFormat* format = FindStringFormat(format_id);
  if (format == nullptr) {
    throw EStringFormat(SdbFormat("String Format \"%d\" not exists.", {format_id}));
  }
  return *format;
}

}  // namespace

const TStringFormat* FindStringFormat(int32_t format_id) {
  if (format_id == -1) format_id = kDefaultStringFormatID;
  Registry& r = TheRegistry();
  platform::MutexLock lock(r.mutex);
  auto it = r.formats.find(format_id);
  // The lock covers the lookup only; the caller uses the returned pointer after it is released.
  return it == r.formats.end() ? nullptr : it->second;
}

void RegisterStringFormat(const TStringFormat& format) {
  Registry& r = TheRegistry();
  platform::MutexLock lock(r.mutex);
  r.formats[format.FormatID()] = &format;
}

void UnregisterStringFormat(int32_t format_id) {
  Registry& r = TheRegistry();
  platform::MutexLock lock(r.mutex);
  r.formats.erase(format_id);
}

std::string ConvertToStringFormat(int32_t format_id, const void* data, int32_t length) {
  // Comes before the lookup, so empty input gives an empty result even for an unknown id.
  if (BytesOf(data, length).empty()) return std::string();
  const TStringFormat& format = RequireFormat(format_id);
  // The six built-in formats accept any bytes; the test matters for a registered format whose own
  // Accepts refuses some.
  if (!format.Accepts(static_cast<const char*>(data), length, false)) {
    throw EStringFormat(
        SdbFormat("Input can not be convert to %s Format.", {format.DisplayName()}));
  }
  return format.ToText(data, length);
}

std::string ConvertFromStringFormat(int32_t format_id, const char* text, int32_t length) {
  if (TextOf(text, length).empty()) return std::string();
  const TStringFormat& format = RequireFormat(format_id);
  // Stricter than FromText alone: for hexadecimal, "1G" is refused here, while FromText would just
  // skip the "G".
  if (!format.Accepts(text, length, true)) {
    throw EStringFormat(SdbFormat("Input is not an valid %s Format.", {format.DisplayName()}));
  }
  return format.FromText(text, length);
}

}  // namespace sdb
