// Labels: core
#include "engine/storage/core/sdb_exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <typeinfo>

#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_text.h"
#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/streams/protection.h"
#include "engine/storage/streams/string_format.h"

namespace sdb {
namespace {

// Checks how ESDBException builds its text and how it serves as the common base of the engine's
// failures. Create and CreateFmt append a native code to the message, SdbRaise takes the text from
// the catalogue by code, and the failure families carry their own text with code 0. The last test
// covers SdbFormat, whose syntax CreateFmt's messages share. The tests are mostly tables of
// lambdas or formats, run row by row and compared with exact strings, so spacing and padding
// count.
TEST(ESDBExceptionTest, CreateWritesFiveDigitZeroPaddedCode) {
  EXPECT_EQ(ESDBException::Create(Err{30005}, "Invalid pointer").Message(),
            "Invalid pointer - Native error: 30005");
  EXPECT_EQ(ESDBException::Create(Err{2011}, "x").Message(), "x - Native error: 02011");
  EXPECT_EQ(ESDBException::Create(Err{2011}, "x").NativeError(), 2011);
}

// The code is padded to five places with blanks here, where Create pads with zeros: 2011 gives two
// spaces after the colon, one from the text and one from the padding. A five-digit code such as
// 30004 looks the same either way.
TEST(ESDBExceptionTest, CreateFmtRightAlignsCode) {
  EXPECT_EQ(ESDBException::CreateFmt(Err{2011}, "Bad %s at %d", {"token", 7}).Message(),
            "Bad token at 7 - Native error:  2011");
  EXPECT_EQ(ESDBException::CreateFmt(Err{30004}, "Memory limit exceeded (Limit = %d bytes)", {100})
                .Message(),
            "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");
}

// A code named alone raises its catalogue text under its own number.  Where two names share a
// number, the one whose text is fixed raises it (the other's is a format its site fills); a
// number two names share with two formats has no catalogue text.
TEST(ESDBExceptionTest, ACodeAloneRaisesItsCatalogueText) {
  struct Case {
    std::function<void()> raise;
    Err code;
    const char* message;
  };
  const Case cases[] = {
      {[] { SdbRaise(Err::kRecordBufferNil); }, Err::kRecordBufferNil,
       "Nil pointer occured - Native error: 10016"},
      {[] { SdbRaise(Err::kNilPointer); }, Err::kNilPointer,
       "Pointer is nil - Native error: 20151"},
      {[] { SdbRaise(Err::kStartTransactionBlank); }, Err::kStartTransactionBlank,
       "Blank SQL command - Native error: 30457"},
      {[] { SdbRaise(Err::kMemoryFreeBlobNilPointer); }, Err::kMemoryFreeBlobNilPointer,
       "Nil pointer occured - Native error: 10118"},
      {[] { SdbRaise(Err::kQueryNoSQLLines); }, Err::kQueryNoSQLLines,
       "No SQL statement available - Native error: 20034"},
      {[] { SdbRaise(Err::kDataSetNoCursor); }, Err::kDataSetNoCursor,
       "Nil pointer occured - Native error: 10034"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      // Reached only when raise() returns normally. It records a failure without leaving the loop,
      // so the remaining rows still run.
      ADD_FAILURE() << c.message << ": nothing raised";
    } catch (const ESDBException& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // These are settled at compile time, so ErrText must stay usable in constant expressions. An
  // empty result is how a code without catalogue text shows itself.
  static_assert(ErrText(Err::kBlobFieldInvalid) == "Nil pointer occured");
  static_assert(ErrText(Err::kJoinRightFieldInvalid).empty());
  static_assert(ErrText(Err::kDefReadName).empty());
}

// A format that cannot be filled must not raise a different error in place of the one being
// reported. The unfilled format is kept as the message with a note behind it, and the code stays.
// The rows cover text for %d, a number for %s, too few arguments, an integer for %f, an unknown
// conversion letter and a lone % at the end.
TEST(ESDBExceptionTest, MismatchedArgumentsFallBackToFormatText) {
  struct Case {
    const char* format;
    std::initializer_list<FormatArg> args;
  };
  const char* expected_suffix = " Arguments are invalid! - Native error: 10146";
  for (const auto& c : {Case{"Position = %d", {"text"}}, Case{"Name = %s", {5}},
                        Case{"%d and %d", {1}}, Case{"%f", {1}}, Case{"%q", {1}},
                        Case{"trailing %", {}}}) {
    std::string msg = ESDBException::CreateFmt(Err{10146}, c.format, c.args).Message();
    EXPECT_EQ(msg, std::string(c.format) + expected_suffix) << c.format;
  }
}

// Every failure family of the engine is caught as ESDBException, keeps its own text (no code is
// appended) and carries no native code, while its own class still tells it apart.
TEST(ESDBExceptionTest, EveryFailureFamilyIsCaughtAsOne) {
  struct Case {
    const char* family;
    std::function<void()> raise;
    std::function<bool(const ESDBException&)> is_family;
    std::string text;
  };
  // The argument is a null pointer used only for its type. Casting a pointer gives null on a
  // mismatch instead of throwing, and a derived class matches as well, which is why the
  // EIntOverflow row can ask for EMathError.
  auto is = [](auto* tag) {
    return [](const ESDBException& e) {
      return dynamic_cast<std::remove_pointer_t<decltype(tag)> const*>(&e) != nullptr;
    };
  };
  // Declared before the table because the protection-file row captures it by reference, and its
  // path is also part of that row's expected text.
  const std::string missing = "/nonexistent-sdb-folder/source.dat";
  const Case cases[] = {
      {"EStreamError", [] { TSDBMemoryStream().SetSize(int64_t{1} << 31); },
       is(static_cast<EStreamError*>(nullptr)), "Memory stream size out of range"},
      {"EReadError",
       [] {
         uint8_t buffer[8];
         TSDBMemoryStream().ReadBuffer(buffer, 8);
       },
       is(static_cast<EReadError*>(nullptr)), "Stream read error"},
      {"EStreamError (protection file)",
       [&] {
         TCipher::Create<TCipher_Rijndael>("pw")->ProcessFile(missing, "", TPAction::kEncrypt);
       },
       is(static_cast<EStreamError*>(nullptr)), "Cannot open file " + missing},
      {"EIntOverflow",
       [] {
         // The lowest 32-bit integer has no positive counterpart, so negating it is the smallest
         // way to reach the overflow.
         TSDBVariant v;
         v.SetAsInteger(INT32_MIN);
         v.Negate();
       },
       is(static_cast<EMathError*>(nullptr)), "Integer overflow"},
      {"ETextFormError", [] { FormatDateText(0); }, is(static_cast<ETextFormError*>(nullptr)),
       "Date out of range: 0"},
      {"ECipherException",
       [] {
         // Created without a password, so no key has been set up when data is handed over.
         uint8_t buffer[16] = {};
         TCipher::Create<TCipher_Rijndael>()->EncipherData(buffer, buffer, 16);
       },
       is(static_cast<ECipherException*>(nullptr)),
       "TCipher_Rijndael is not initialized call Init() or InitKey() before."},
      {"EProtection",
       [] {
         // Linking an object to itself is the shortest possible circle.
         auto a = TCipher::Create<TCipher_Rijndael>("pw");
         a->SetLinkedProtection(a);
       },
       is(static_cast<EProtection*>(nullptr)),
       "Circular Protection detected, Protection Object is invalid."},
      {"EStringFormat", [] { ConvertToStringFormat(12345, "x", 1); },
       is(static_cast<EStringFormat*>(nullptr)), "String Format \"12345\" not exists."},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.family << " raised nothing";
    } catch (const ESDBException& e) {
      EXPECT_TRUE(c.is_family(e)) << c.family << ": " << typeid(e).name();
      // Code 0 is the mark of these families, so a caller cannot tell them apart by number and has
      // to look at the class or the text.
      EXPECT_EQ(e.NativeError(), 0) << c.family;
      EXPECT_EQ(e.Code(), Err::kNone) << c.family;
      EXPECT_EQ(e.Message(), std::string(e.what())) << c.family;
      EXPECT_EQ(e.Message().find("Native error"), std::string::npos) << c.family;
      EXPECT_EQ(e.Message(), c.text) << c.family;
    }
  }
}

TEST(SdbFormatTest, Conversions) {
  struct Case {
    const char* format;
    std::initializer_list<FormatArg> args;
    const char* expected;
  };
  // Precision means the least number of digits for integers (%.3d of 7 is 007) but the greatest
  // number of characters for text (%.2s of abc is ab). %x writes capitals, %n groups thousands,
  // %1:s picks an argument counted from zero, and %*d takes its width from the list first, so 4
  // and 5 give a 5 in four places.
  const Case cases[] = {
      {"%d|%5d|%-5d|%.3d", {-12, 42, 42, 7}, "-12|   42|42   |007"},
      {"%u %x %.4x", {4000000000u, 255, 10}, "4000000000 FF 000A"},
      {"%s|%.2s|%6s|%-4s|", {"abc", "abc", "abc", "ab"}, "abc|ab|   abc|ab  |"},
      {"%f %.3f %n", {1.5, 2.0, 1234567.891}, "1.50 2.000 1,234,567.89"},
      {"%g %e", {0.5, 1500.0}, "0.5 1.50000000000000E+003"},
      {"%1:s %0:s %%", {"a", "b"}, "b a %"},
      {"%*d", {4, 5}, "   5"},
      {"%s", {'c'}, "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(SdbFormat(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace sdb
