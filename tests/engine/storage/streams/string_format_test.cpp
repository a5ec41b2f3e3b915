// Labels: crypto
#include "engine/storage/streams/string_format.h"

#include <gtest/gtest.h>

#include <random>

namespace sdb {
namespace {

// Converts bytes to text and back through the shared format objects and compares the results with
// known encodings, refused inputs and random round trips. The small helpers turn a string_view
// into the pointer and 32-bit length that the formats take, so zero bytes inside the data survive.
// Calls that pass -1 as the length need zero-terminated text instead. Refused input has to surface
// as EStringFormat with a message naming the format. The registry test removes a format that other
// tests look up, so it must put it back.
std::string ToMime(std::string_view bytes) {
  return TStringFormat_MIME64::Instance().ToText(bytes.data(), static_cast<int32_t>(bytes.size()));
}
std::string FromMime(std::string_view text) {
  return TStringFormat_MIME64::Instance().FromText(text.data(), static_cast<int32_t>(text.size()));
}

TEST(StringFormatTest, Mime64MatchesRfc4648) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},  {"ab", "YWI="},        {"a", "YQ=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(ToMime(bytes), text);
    EXPECT_EQ(FromMime(text), bytes);
  }
  // The length is given because the first byte is zero and would end a plain C string. The six-bit
  // values are 0, 15, 63, 62, 4, 2 and 0, so both special characters, / for 63 and + for 62,
  // appear.
  const std::string binary("\x00\xff\xfe\x10\x80", 5);
  EXPECT_EQ(ToMime(binary), "AP/+EIA=");
  EXPECT_EQ(FromMime("AP/+EIA="), binary);
}

TEST(StringFormatTest, Mime64DecodingSkipsForeignCharactersAndAddsMissingPads) {
  EXPECT_EQ(FromMime("YW Jj"), "abc");
  // Three characters carry 18 bits, enough for two whole bytes; the two spare bits are dropped.
  EXPECT_EQ(FromMime("YWI"), "ab");
  EXPECT_EQ(FromMime("YQ"), "a");
  EXPECT_EQ(FromMime("YQ="), "a");
  EXPECT_EQ(FromMime("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(FromMime("Zm9v!YmFy~"), "foobar");  // outside even the skip list: still ignored
  EXPECT_EQ(FromMime(""), "");
  EXPECT_EQ(FromMime("!!"), "");
  // A negative length reads up to the terminating zero.
  EXPECT_EQ(TStringFormat_MIME64::Instance().FromText("Zm9v", -1), "foo");
}

// Texts that are no Base64 at all are refused, never decoded to a negative length.
TEST(StringFormatTest, Mime64RefusesHostileText) {
  // The list covers pads without data, a lone character (6 bits, less than a byte), too many pads,
  // a pad after a full group, and data after or between pads.
  for (const char* text : {"====", "=", "==", "A===", "A", "Zm9vY", "YWJj=", "YQ===", "=YWJj",
                           "YQ==YWJj", "Y=Q=", "Zm9vY==="}) {
    SCOPED_TRACE(text);
    try {
      FromMime(text);
      // ADD_FAILURE records the failure and lets the loop go on to the remaining texts, where FAIL
      // would leave the test.
      ADD_FAILURE() << "accepted";
    } catch (const EStringFormat& e) {
      EXPECT_STREQ(e.what(), "Input is not an valid MIME Base 64 Format.");
    }
  }
}

TEST(StringFormatTest, Hexadecimal) {
  const std::string bytes("\x01\xab", 2);
  EXPECT_EQ(TStringFormat_HEX::Instance().ToText(bytes.data(), 2), "01AB");
  EXPECT_EQ(TStringFormat_HEXL::Instance().ToText(bytes.data(), 2), "01ab");
  // A prefix mark discards the digits before it. Without that, 0x1F would read as the digits 0, 1,
  // F and give byte 01 with the F dropped.
  const std::pair<const char*, std::string> cases[] = {
      {"01ab", bytes},
      {"01AB", bytes},
      {"$01AB", bytes},
      {"0x1F", "\x1f"},
      {"$1F", "\x1f"},
      {"1F", "\x1f"},
      {"ABC", "\xab"},  // a trailing half byte is dropped
      {"12 34-56", "\x12\x34\x56"},
      {"0x12x34", "\x12\x34"},  // only the first prefix mark restarts
      {"", ""},
  };
  // The cast gives both list elements one pointer type. Both formats must decode either letter
  // case; they differ in the text they produce.
  for (const TStringFormat_HEX* format :
       {&TStringFormat_HEX::Instance(),
        static_cast<const TStringFormat_HEX*>(&TStringFormat_HEXL::Instance())}) {
    for (const auto& [text, expected] : cases) {
      EXPECT_EQ(format->FromText(text, -1), expected) << format->DisplayName() << " " << text;
    }
  }
  EXPECT_TRUE(TStringFormat_HEX::Instance().Accepts("{01, AB}", -1, true));
  // The last argument decides about foreign letters: G is refused when it is true and let through
  // when it is false, while braces, commas and spaces pass even when it is true.
  EXPECT_FALSE(TStringFormat_HEX::Instance().Accepts("01AG", -1, true));
  EXPECT_TRUE(TStringFormat_HEX::Instance().Accepts("01AG", -1, false));
}

std::string ToUU(const TStringFormat_UU& f, std::string_view bytes) {
  return f.ToText(bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(StringFormatTest, UUAndXXKnownLines) {
  const TStringFormat_UU& uu = TStringFormat_UU::Instance();
  const TStringFormat_UU& xx = TStringFormat_XX::Instance();
  // The bytes 43 61 74 split into the six-bit values 16, 54, 5 and 52. Adding 32 gives the
  // characters 0V%T, and the length 3 becomes # in the same way.
  EXPECT_EQ(ToUU(uu, "Cat"), "#0V%T");  // the classic uuencode line
  EXPECT_EQ(ToUU(xx, "Cat"), "1Eq3o");
  EXPECT_EQ(ToUU(uu, std::string(3, '\0')), "#````");  // the grave accent stands for 0
  EXPECT_EQ(ToUU(xx, std::string(3, '\0')), "1++++");
  EXPECT_EQ(ToUU(uu, "a"), "!80``");  // the last group is padded with zero bits
  EXPECT_EQ(uu.FromText("#0V%T", -1), "Cat");
  EXPECT_EQ(xx.FromText("1Eq3o", -1), "Cat");
  // The length character of the second line cuts its padded group to one byte, so the result is
  // Cat followed by a.
  EXPECT_EQ(uu.FromText("#0V%T\r\n!80``\r\n", -1), "Cata");
}

TEST(StringFormatTest, UULinesHoldAtMost45Bytes) {
  const std::string bytes(46, 'x');
  const std::string text = ToUU(TStringFormat_UU::Instance(), bytes);
  // The 66 characters are two length characters, 60 for 45 bytes and 4 for the last byte. No line
  // break is written, so the decoder has to find the second line at index 61 from the first
  // length.
  ASSERT_EQ(text.size(), 1u + 60u + 1u + 4u);
  EXPECT_EQ(text[0], 'M');   // 45
  EXPECT_EQ(text[61], '!');  // 1
  EXPECT_EQ(TStringFormat_UU::Instance().FromText(text.data(), -1), bytes);
}

TEST(StringFormatTest, UUAndXXRefuseMalformedLines) {
  // N stands for 46, one more than a line may hold. The other texts promise more bytes than their
  // characters supply: # needs four characters after it, and M, like h in the XX alphabet, needs
  // 60.
  const std::pair<const TStringFormat_UU*, std::vector<const char*>> cases[] = {
      {&TStringFormat_UU::Instance(), {"N", "N0V%T", "#0V%", "#0V", "#", "M", "!8"}},
      {&TStringFormat_XX::Instance(), {"h", "1Eq3", "1", "G"}},
  };
  for (const auto& [format, texts] : cases) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      // Accepts and FromText are checked together so that the test and the conversion cannot
      // disagree about a text.
      EXPECT_FALSE(format->Accepts(text, -1, true));
      try {
        format->FromText(text, -1);
        ADD_FAILURE() << "accepted";
      } catch (const EStringFormat& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Input is not an valid " + std::string(format->DisplayName()) + " Format.");
      }
    }
  }
  EXPECT_EQ(TStringFormat_UU::Instance().FromText("`", -1), "");  // a line of length 0
}

TEST(StringFormatTest, EveryFormatRoundTrips) {
  // The fixed seed makes a failing byte string come back on the next run.
  std::mt19937 rng(3);
  for (int32_t id : {1, 16, 1016, 4196, 21845, 22616}) {
    const TStringFormat* format = FindStringFormat(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->FormatID(), id);
    // The sizes leave every remainder modulo 3 and sit on both sides of the 45-byte line limit.
    for (size_t size : {1, 2, 3, 44, 45, 46, 90, 91, 200}) {
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      const std::string text = ConvertToStringFormat(id, bytes.data(), static_cast<int32_t>(size));
      // The explicit length matters for format 1, whose text is the input itself and may contain
      // zero bytes.
      EXPECT_EQ(ConvertFromStringFormat(id, text.data(), static_cast<int32_t>(text.size())), bytes)
          << format->DisplayName() << " " << size;
    }
  }
}

TEST(StringFormatTest, Registry) {
  const std::pair<int32_t, const char*> names[] = {
      {1, "copy Input to Output"}, {16, "Hexadecimal"}, {1016, "Hexadecimal lowercase"},
      {4196, "MIME Base 64"},      {21845, "UU Coding"}, {22616, "XX Coding"}};
  for (const auto& [id, name] : names) EXPECT_EQ(FindStringFormat(id)->DisplayName(), name);
  EXPECT_EQ(FindStringFormat(-1), &TStringFormat_MIME64::Instance());
  EXPECT_EQ(ConvertToStringFormat(-1, "abc", 3), "YWJj");
  // Empty input returns before the unknown id 5 matters; the same id with data raises below.
  EXPECT_EQ(ConvertToStringFormat(5, "", 0), "");  // nothing to convert
  try {
    ConvertToStringFormat(5, "abc", 3);
    ADD_FAILURE();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"5\" not exists.");
  }
  try {
    ConvertFromStringFormat(16, "01AG", 4);
    ADD_FAILURE();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid Hexadecimal Format.");
  }
  UnregisterStringFormat(16);
  EXPECT_EQ(FindStringFormat(16), nullptr);
  // Registering the format again lets later lookups of 16 in this process succeed.
  RegisterStringFormat(TStringFormat_HEX::Instance());
  EXPECT_EQ(FindStringFormat(16), &TStringFormat_HEX::Instance());
}

}  // namespace
}  // namespace sdb
