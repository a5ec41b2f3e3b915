// Labels: sqlnodes
// Field references over a MEMORY table's records and over a relational operator: values of
// every type read in place, NULL flags, MEMO text read whole, BLOB reference bytes, binding,
// outer references and alias resolution.
#include "engine/sql/expr/expr_node_field.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/core/date_time.h"
#include "engine/storage/table/record_id.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Opens a cursor on a fresh in-memory table for each test, as gtest builds a new fixture object
// every time. Tests that need data call InsertRows themselves, then use Row to move the cursor and
// get at the raw record.
class FieldNodeTest : public ::testing::Test {
 protected:
  // One field of every base type, named after the type.
  void SetUp() override {
    TSDBFieldDefs fields;
    // Fields are added in the order of kFields, so a field's index in that array is also its
    // number in the table.
    for (const auto& [name, type, size] : kFields)
      MemoryDatabase::AddField(fields, name, type, size);
    db_.Create("ALLTYPES", fields);
    // Open hands back a reference and the fixture keeps only its address; nothing here frees the
    // cursor.
    cursor_ = &db_.Open("ALLTYPES");
  }

  // Size is given for the text and byte types alone; the remaining types pass 0.
  struct FieldCase {
    const char* name;
    AT type;
    int32_t size;
  };
  // The text columns are wider than the texts InsertRows stores: "abc" goes into 5, the seven Thai
  // characters into 10, two wide characters into 3 and three into 6. The terminator checks depend
  // on that room, so keep it when changing a size or a value.
  static constexpr FieldCase kFields[] = {
      {"F_CHAR", AT::kChar, 5},         {"F_STRING", AT::kString, 10},
      {"F_WIDECHAR", AT::kWideChar, 3}, {"F_WIDESTRING", AT::kWideString, 6},
      {"F_SHORTINT", AT::kShortInt, 0}, {"F_SMALLINT", AT::kSmallInt, 0},
      {"F_INTEGER", AT::kInteger, 0},   {"F_LARGEINT", AT::kLargeInt, 0},
      {"F_BYTE", AT::kByte, 0},         {"F_WORD", AT::kWord, 0},
      {"F_CARDINAL", AT::kCardinal, 0}, {"F_SINGLE", AT::kSingle, 0},
      {"F_FLOAT", AT::kFloat, 0},       {"F_EXTENDED", AT::kExtended, 0},
      {"F_DATE", AT::kDate, 0},         {"F_TIME", AT::kTime, 0},
      {"F_DATETIME", AT::kDateTime, 0}, {"F_BLOB", AT::kBlob, 0},
      {"F_MEMO", AT::kMemo, 0},         {"F_WIDEMEMO", AT::kWideMemo, 0},
      {"F_LOGICAL", AT::kLogical, 0},   {"F_CURRENCY", AT::kCurrency, 0},
      {"F_BYTES", AT::kBytes, 4},       {"F_VARBYTES", AT::kVarBytes, 6},
  };

  // Row 1 holds a value in every field, row 2 none.
  void InsertRows() {
    MemoryDatabase::Insert(*cursor_, [&](TSDBLocalCursor& c) {
      auto set = [&c](const char* f, std::function<void(TSDBVariant&)> s) {
        MemoryDatabase::Set(c, f, s);
      };
      set("F_CHAR", [](TSDBVariant& v) { v.SetAsString("abc"); });
      set("F_STRING", [](TSDBVariant& v) { v.SetAsString(Tis("ไทยเล็ก")); });
      set("F_WIDECHAR", [](TSDBVariant& v) { v.SetAsWideString(u"xy"); });
      set("F_WIDESTRING", [](TSDBVariant& v) { v.SetAsWideString(u"กขค"); });
      set("F_SHORTINT", [](TSDBVariant& v) { v.SetAsShortInt(-5); });
      set("F_SMALLINT", [](TSDBVariant& v) { v.SetAsSmallInt(-300); });
      set("F_INTEGER", [](TSDBVariant& v) { v.SetAsInteger(123456); });
      set("F_LARGEINT", [](TSDBVariant& v) { v.SetAsLargeInt(int64_t{1} << 40); });
      set("F_BYTE", [](TSDBVariant& v) { v.SetAsByte(200); });
      set("F_WORD", [](TSDBVariant& v) { v.SetAsWord(60000); });
      set("F_CARDINAL", [](TSDBVariant& v) { v.SetAsCardinal(4000000000u); });
      set("F_SINGLE", [](TSDBVariant& v) { v.SetAsSingle(1.5f); });
      set("F_FLOAT", [](TSDBVariant& v) { v.SetAsDouble(2.25); });
      set("F_EXTENDED", [](TSDBVariant& v) { v.SetAsExtended(3.5L); });
      set("F_DATE", [](TSDBVariant& v) { v.SetAsDateNumber(739000); });
      set("F_TIME", [](TSDBVariant& v) { v.SetAsTimeNumber(45000000); });
      set("F_DATETIME", [](TSDBVariant& v) { v.SetAsTimeStamp({739000, 1000}); });
      set("F_LOGICAL", [](TSDBVariant& v) { v.SetAsBoolean(true); });
      set("F_CURRENCY", [](TSDBVariant& v) { v.SetAsCurrency(12.34); });
      set("F_BYTES", [](TSDBVariant& v) { v.SetData("\x01\x02\x03\x04", 4, BT::kBytes, true); });
      set("F_VARBYTES",
          [](TSDBVariant& v) { v.SetData("\x05\x06\x07\x08\x09\x0a", 6, BT::kVarBytes, true); });
      // The length is passed because the data begins with a zero byte; built from the bare
      // literal, the string would be empty.
      MemoryDatabase::SetBlob(c, "F_BLOB", std::string("\x00\x01\x02", 3));
      MemoryDatabase::SetBlob(c, "F_MEMO", memo_);
      // Four bytes, two 16-bit characters with the low byte first. The explicit length keeps the
      // zero bytes.
      MemoryDatabase::SetBlob(c, "F_WIDEMEMO", std::string("w\0i\0", 4));
    });
    // No field is set, so all of them stay NULL in the second row.
    MemoryDatabase::Insert(*cursor_, [](TSDBLocalCursor&) {});
  }
  // Positions the cursor on row `n` (1-based) and answers its record buffer.
  uint8_t* Row(int n) {
    // First leaves the cursor ahead of the first row, so n steps of grmNext reach row n. The
    // pointer returned is the cursor's own buffer: a caller that needs the record after the next
    // move must copy it, as the memo test does.
    cursor_->First();
    for (int i = 0; i < n; ++i) EXPECT_EQ(cursor_->GetRecord(grmNext), grrRecord);
    return cursor_->RecordBuffer;
  }

  MemoryDatabase db_;
  TSDBLocalCursor* cursor_ = nullptr;
  const std::string memo_ = [] {
    std::string text;
    for (int i = 0; text.size() < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }();
};

TEST_F(FieldNodeTest, EveryTypeReadInPlaceAndEveryNullFlag) {
  InsertRows();
  // The pointer is held through the whole loop, which works only while no read moves the cursor or
  // leaves another buffer in it.
  uint8_t* buffer = Row(1);
  for (int32_t no = 0; no < cursor_->TableFieldDefs->GetCount(); ++no) {
    const TSDBFieldDef& def = *cursor_->TableFieldDefs->GetItem(no);
    SCOPED_TRACE(def.Name);
    TSDBExprNodeField node(cursor_, "", def.Name);
    EXPECT_EQ(node.FieldNo, no);
    EXPECT_EQ(node.GetDataType(), def.AdvancedType);
    EXPECT_EQ(node.GetDataSize(), def.Size);
    const TSDBVariant& v = node.GetValue();
    ASSERT_FALSE(v.IsNull());
    // MEMO is the one type whose value is not the record's bytes: the text is fetched from its
    // storage and handed out as an ordinary STRING.
    if (def.BaseType == BT::kMemo) {
      EXPECT_EQ(v.Type(), BT::kString);
      EXPECT_EQ(v.GetAsString(), memo_);  // whole, past any read chunk
      continue;
    }
    // Every other type, BLOB and WIDEMEMO included, is the buffer's own bytes: for the large
    // types their in-record reference.
    EXPECT_EQ(v.Type(), def.BaseType);
    // Comparing addresses, not contents, proves that the value is a view into the record and no
    // copy; it therefore changes with the buffer.
    EXPECT_EQ(v.Data(), buffer + def.BufferOffset);
    if (!IsStringType(def.BaseType)) {
      // Types without a text length take up the full width of their column.
      EXPECT_EQ(v.Size(), def.DataSize);
      continue;
    }
    // A text ends with its terminator (the row's texts are shorter than their columns).
    const int unit = IsWideBaseType(def.BaseType) ? 2 : 1;
    const auto* bytes = static_cast<const uint8_t*>(v.Data());
    EXPECT_LT(v.Size(), def.DataSize);
    // Size counts the terminator: "abc" has size 4 and its zero at index 3, wide "xy" has size 6
    // and its terminator at index 4.
    EXPECT_EQ(bytes[v.Size() - unit], 0);
    // The character before the terminator must not be zero, or the value would include padding. In
    // 8-bit text both indexes name the same byte. In wide "xy" they are 3 and 2, the two halves of
    // 'y'; the high half is zero, which is why the two are joined with OR.
    EXPECT_NE(bytes[v.Size() - unit - 1] | bytes[v.Size() - 2 * unit], 0);
  }
  TSDBExprNodeField integer(cursor_, "", "f_integer");  // names ignore case
  EXPECT_EQ(Eval(integer), "INTEGER 123456");
  TSDBExprNodeField text(cursor_, "", "F_STRING");
  EXPECT_EQ(text.GetValue().GetAsString(), Tis("ไทยเล็ก"));
  TSDBExprNodeField wide(cursor_, "", "F_WIDESTRING");
  EXPECT_EQ(wide.GetValue().GetAsWideString(), u"กขค");
  TSDBExprNodeField blob(cursor_, "", "F_BLOB");
  // This is the size of the reference in the record, not of the three bytes stored as the BLOB.
  EXPECT_EQ(blob.GetValue().Size(), 10);

  // The cursor's buffer now holds the empty row, so each field, the large types included, has to
  // report NULL from its flag.
  Row(2);
  for (int32_t no = 0; no < cursor_->TableFieldDefs->GetCount(); ++no) {
    TSDBExprNodeField node(cursor_, "", cursor_->TableFieldDefs->GetItem(no)->Name);
    EXPECT_TRUE(node.GetValue().IsNull()) << cursor_->TableFieldDefs->GetItem(no)->Name;
  }
}

TEST_F(FieldNodeTest, FieldFollowsTheRecordBufferItIsGiven) {
  InsertRows();
  TSDBExprNodeField node(cursor_, "", "F_INTEGER");
  // A second record that belongs to the test, not to the cursor. It is initialised before the
  // write and freed only after the node's last read, because the node reads straight from it.
  uint8_t* other = cursor_->AllocRecordBuffer();
  cursor_->InitRecord(other, false);
  TSDBVariant v;
  v.SetAsInteger(7);
  cursor_->SetFieldValue(v, node.FieldNo, true, other);
  // The node is not an outer reference, so a buffer offered for the outer side is not meant for
  // it.
  node.SetRecordBuffer(other, true);  // another outer flag: ignored
  Row(1);
  node.SetRecordBuffer(cursor_->RecordBuffer, false);
  EXPECT_EQ(Eval(node), "INTEGER 123456");
  // Only the buffer changes between the two reads; the same node, still bound to the same field,
  // goes from 123456 to 7.
  node.SetRecordBuffer(other, false);
  EXPECT_EQ(Eval(node), "INTEGER 7");
  cursor_->FreeRecordBuffer(other);
}

TEST_F(FieldNodeTest, MemoReadGivesTheCursorItsRecordBackOnEveryPath) {
  InsertRows();
  TSDBExprNodeField memo(cursor_, "", "F_MEMO");
  uint8_t* row1 = cursor_->AllocRecordBuffer();
  // The copy is needed because moving to row 2 reuses the cursor's buffer, and the memo's
  // reference lies in the bytes of row 1.
  std::memcpy(row1, Row(1), static_cast<size_t>(cursor_->RecordBufferSize));
  Row(2);  // the cursor stands on the row without a memo
  uint8_t* own = cursor_->RecordBuffer;
  // The node now reads a record other than the cursor's own. Whatever the cursor is lent to fetch
  // the memo, its own buffer pointer must be back afterwards.
  memo.SetRecordBuffer(row1, false);
  EXPECT_EQ(memo.GetValue().GetAsString(), memo_);
  EXPECT_EQ(cursor_->RecordBuffer, own);

  // A reference to a value the table does not have: the read raises, and still the cursor's
  // record comes back and nothing is left allocated.
  const TSDBFieldDef& def = *cursor_->TableFieldDefs->GetItem(memo.FieldNo);
  // Overwrites the ten bytes of the reference and leaves the rest of the record alone, so the
  // field still counts as not NULL and the read goes on to look the value up.
  std::memset(row1 + def.BufferOffset, 0x7F, 10);
  // Drops the 20000-byte text of the earlier read before memory is measured. Left in place, it
  // could be released during the failing read and upset the comparison of the two counts.
  memo.Value.Clear();
  const int64_t before = BytesInUse();
  // Which error comes up is left open; the test asks only that one is raised.
  EXPECT_NE(CodeOf([&] { memo.GetValue(); }), 0);
  EXPECT_EQ(cursor_->RecordBuffer, own);
  EXPECT_EQ(BytesInUse(), before);
  cursor_->FreeRecordBuffer(row1);
}

TEST_F(FieldNodeTest, BindingErrors) {
  // Given a cursor, the constructor binds at once, so an unknown name fails right there and no
  // node comes into being.
  EXPECT_EQ(RaisedBy([&] { TSDBExprNodeField(cursor_, "", "NOPE"); }).message,
            "Field 'NOPE' not found - Native error: 30115");
  // With no cursor the constructor succeeds and leaves the node unbound. Reading it fails later,
  // with one code for the value and another for the type.
  TSDBExprNodeField unbound(nullptr, "T", "X");
  EXPECT_EQ(RaisedBy([&] { unbound.GetValue(); }).message,
            "Dataset and AO not assigned - Native error: 30196");
  EXPECT_EQ(CodeOf([&] { unbound.GetDataType(); }), 30284);
  EXPECT_EQ(RaisedBy([&] { unbound.BindToCursor(nullptr, nullptr, nullptr); }).message,
            "Value is Null - Native error: 30202");
  FakeAO op;
  // The qualifier T matches but the field does not; the message gives the name with its qualifier.
  op.Add("T", "Y");
  EXPECT_EQ(RaisedBy([&] { unbound.BindToAO(&op, nullptr, nullptr); }).message,
            "Field 'T.X' not found - Native error: 30197");
  // A buffer handed to an unbound field is not read: it has no layout to read it by.
  uint8_t buffer[64] = {};
  unbound.SetRecordBuffer(buffer, false);
  EXPECT_EQ(CodeOf([&] { unbound.GetValue(); }), 30196);
}

TEST_F(FieldNodeTest, VisibleNameOfAProjectionFindsItsTableField) {
  cursor_->SetProjection({"F_INTEGER"}, {"AMOUNT"});
  TSDBExprNodeField node(cursor_, "", "AMOUNT");
  // FieldNo has to be the place in the table, here 6, and not the place in the projection, which
  // would be 0: the record buffer is laid out by the table's fields.
  EXPECT_EQ(node.FieldNo, cursor_->TableFieldDefs->IndexOfName("F_INTEGER"));
  EXPECT_EQ(node.FieldType, AT::kInteger);
}

TEST(FieldNodeOperatorTest, BindsToTheOneMatchingResultField) {
  FakeAO first, second;
  first.Add("A", "X").Add("B", "X");  // X is ambiguous in the first operator
  second.Add(
      "C", "X", AT::kString, 12, [](TSDBVariant& v) { v.SetAsString("from C"); }, 3);
  TSDBExprNodeField node(nullptr, "", "x");
  // Two matches in the first operator do not raise an error here: the search goes on to the
  // second, where X occurs once. The name's case differs as well.
  node.BindToAO(&first, &second, nullptr);
  EXPECT_EQ(node.AO, &second);
  EXPECT_EQ(node.FieldNo, 0);
  EXPECT_EQ(node.FieldType, AT::kString);
  EXPECT_EQ(node.BaseType, BT::kString);
  EXPECT_EQ(node.GetDataSize(), 12);
  EXPECT_EQ(node.FieldExtraSize, 3);
  EXPECT_EQ(Eval(node), "STRING from C");
  // The fake operator records how it was asked: the lookup allows hidden fields.
  EXPECT_TRUE(second.last_allow_hidden);

  // The qualifier settles what the bare name could not: only the second X belongs to B, so the
  // field number is 1. That field was added without a value, hence the NULL.
  TSDBExprNodeField qualified(nullptr, "b", "X");
  qualified.BindToAO(&first, &second, nullptr);
  EXPECT_EQ(qualified.AO, &first);
  EXPECT_EQ(qualified.FieldNo, 1);
  EXPECT_EQ(Eval(qualified), "NULL");
}

TEST(FieldNodeOperatorTest, CanEvaluateInMarksOuterReferences) {
  FakeAO inner, outer;
  inner.Add("T", "A");
  outer.Add("O", "B").Add("O", "C").Add("P", "C");
  TSDBExprNodeField a(nullptr, "", "A"), b(nullptr, "", "B"), c(nullptr, "", "C"),
      d(nullptr, "", "D");
  // The inner operator is searched first. A name found there is the node's own; one found once
  // outside is marked IsOuter; one found twice or not at all gives false.
  EXPECT_TRUE(a.CanEvaluateIn(&inner, &outer, nullptr));
  EXPECT_FALSE(a.IsOuter);
  EXPECT_TRUE(b.CanEvaluateIn(&inner, &outer, nullptr));
  EXPECT_TRUE(b.IsOuter);
  EXPECT_FALSE(c.CanEvaluateIn(&inner, &outer, nullptr));  // two matches outside
  EXPECT_FALSE(d.CanEvaluateIn(&inner, &outer, nullptr));
  EXPECT_FALSE(d.IsOuter);
  EXPECT_TRUE(TSDBExprNode::IsOwnField(&a));
  EXPECT_FALSE(TSDBExprNode::IsOwnField(&b));
  // Seen from the inner operator, an outer reference counts as a value to compare with and not as
  // a field of its own, so the two predicates give opposite answers for A and B.
  EXPECT_TRUE(TSDBExprNode::IsValueOperand(&b));
  EXPECT_FALSE(TSDBExprNode::IsValueOperand(&a));

  // Bound as an outer reference, B reads the outer operator; A stays with the inner one.
  b.BindToAO(&inner, &outer, nullptr);
  EXPECT_EQ(b.AO, &outer);
  a.BindToAO(&inner, &outer, nullptr);
  EXPECT_EQ(a.AO, &inner);
}

TEST_F(FieldNodeTest, OuterReferenceReadsTheOuterCursorsRecord) {
  InsertRows();
  TSDBFieldDefs fields;
  MemoryDatabase::AddField(fields, "OUTER_NO", AT::kInteger);
  db_.Create("OUTERT", fields);
  TSDBLocalCursor& outer = db_.Open("OUTERT");
  MemoryDatabase::Insert(outer, [](TSDBLocalCursor& c) {
    MemoryDatabase::Set(c, "OUTER_NO", [](TSDBVariant& v) { v.SetAsInteger(42); });
  });
  outer.First();
  // The outer cursor has to stand on its row before anything is read, since the field takes its
  // value from that cursor's current record.
  ASSERT_EQ(outer.GetRecord(grmNext), grrRecord);
  Row(1);

  TSDBExprNodeField inner_field(nullptr, "", "F_INTEGER"), outer_field(nullptr, "", "OUTER_NO");
  // OUTERT has no F_INTEGER, so the answer is false and the field stays unmarked; the bind below
  // therefore looks for it in the inner cursor.
  EXPECT_TRUE(inner_field.CanEvaluateIn(nullptr, nullptr, &outer) == false);
  EXPECT_TRUE(outer_field.CanEvaluateIn(nullptr, nullptr, &outer));
  EXPECT_TRUE(outer_field.IsOuter);
  inner_field.BindToCursor(cursor_, nullptr, &outer);
  outer_field.BindToCursor(cursor_, nullptr, &outer);
  EXPECT_EQ(inner_field.Cursor, cursor_);
  EXPECT_EQ(outer_field.Cursor, &outer);
  EXPECT_EQ(Eval(outer_field), "INTEGER 42");
  // Record buffers handed to the expression reach only the fields of their side.
  outer_field.SetRecordBuffer(cursor_->RecordBuffer, false);
  inner_field.SetRecordBuffer(outer.RecordBuffer, true);
  EXPECT_EQ(Eval(outer_field), "INTEGER 42");
  EXPECT_EQ(Eval(inner_field), "INTEGER 123456");
  // An ordinary name found only in the outer cursor is taken from there.
  TSDBExprNodeField fallback(nullptr, "", "OUTER_NO");
  fallback.BindToCursor(cursor_, nullptr, &outer);
  EXPECT_EQ(fallback.Cursor, &outer);
  // Being found through BindToCursor does not set the flag; in the case above it was CanEvaluateIn
  // that set it.
  EXPECT_FALSE(fallback.IsOuter);
}

TEST(FieldNodeAliasTest, AliasOfAPlainColumnBecomesThatColumn) {
  const std::vector<TSDBSelectListItem> items = {
      {"T", false, "PRICE", false, "P"},
      {"", false, "", true, "TOTAL"},  // a computed item: never resolved
      {"U", false, "QTY", false, "Q"},
      {"V", false, "QTY2", false, "q"},  // a later item of the same alias wins
  };
  // The third argument is the index of the last select item that may be used, itself included. The
  // result is written as qualifier, dot and name, so an unresolved bare name starts with the dot.
  auto resolved = [&](const char* qualifier, const char* name, int32_t highest) {
    TSDBExprNodeField node(nullptr, qualifier, name);
    node.ResolveSelectAliases(items, highest, false);
    return node.Qualifier + "." + node.FieldName;
  };
  EXPECT_EQ(resolved("", "p", 3), "T.PRICE");
  // A qualified name is the table's column, never an alias.
  EXPECT_EQ(resolved("t", "P", 3), "t.P");
  EXPECT_EQ(resolved("X", "P", 3), "X.P");
  EXPECT_EQ(resolved("", "TOTAL", 3), ".TOTAL");
  // Q stands for items 2 and 3. With a limit of 3 the later one gives V.QTY2, with 2 only U.QTY is
  // in reach, with 1 neither is, and a limit past the end of the list acts like the whole list.
  EXPECT_EQ(resolved("", "Q", 3), "V.QTY2");
  EXPECT_EQ(resolved("", "Q", 2), "U.QTY");
  EXPECT_EQ(resolved("", "Q", 1), ".Q");
  EXPECT_EQ(resolved("", "Q", 99), "V.QTY2");
}

}  // namespace
}  // namespace sdb::expr_test
