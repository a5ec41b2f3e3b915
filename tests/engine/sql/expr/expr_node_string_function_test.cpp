// Labels: sqlnodes
// Text functions and concatenation, 8-bit (code page 874) and wide, and the name-list
// splitter.
#include "engine/sql/expr/expr_node_string_function.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "engine/sql/expr/expr_node_cast.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Takes the operands by value and moves them on, because nodes are held by unique pointers and
// each one passes to the function node built here.
template <typename... Nodes>
std::unique_ptr<TSDBExprNodeStringFunction> Fn(Op op, Nodes... operands) {
  return Node<TSDBExprNodeStringFunction>(op, std::move(operands)...);
}
// NULL and the text "NULL" look the same in this form, so the cases avoid that word as data.
std::string Text(TSDBExprNode& node) {
  const TSDBVariant& v = node.GetValue();
  return v.IsNull() ? "NULL" : v.GetAsString();
}
// The type is checked before the NULL test, so even a NULL result has to be typed as wide text.
std::u16string WideText(TSDBExprNode& node) {
  const TSDBVariant& v = node.GetValue();
  EXPECT_EQ(v.Type(), BT::kWideString);
  return v.IsNull() ? u"NULL" : v.GetAsWideString();
}
// A field of an operator with the given type and size.
NodePtr OperatorField(FakeAO& op, AT type, int32_t size) {
  // The name comes from the number of fields already there: F0, F1 and so on. That keeps each name
  // unique when several calls share one operator, as an ambiguous name could not be bound. The
  // operator must outlive the node, which goes on referring to it.
  op.Add("T", "F" + std::to_string(op.fields.size()), type, size);
  auto field = std::make_unique<TSDBExprNodeField>(nullptr, "", op.fields.back().name);
  field->BindToAO(&op, nullptr, nullptr);
  return field;
}

TEST(StringFunctionTest, LengthAndPos) {
  // The length of NULL is 0 and not NULL; likewise POS gives 0 when either side is NULL.
  EXPECT_EQ(Eval(*Fn(Op::kLength, Null(BT::kString))), "INTEGER 0");
  EXPECT_EQ(Eval(*Fn(Op::kLength, Str("abc"))), "INTEGER 3");
  EXPECT_EQ(Eval(*Fn(Op::kLength, Str(Tis("ไทย")))), "INTEGER 3");
  EXPECT_EQ(Eval(*Fn(Op::kLength, Wide(u"ไทยๆ"))), "INTEGER 4");
  // Numbers are measured as text, so the sign counts: "-123" has four characters.
  EXPECT_EQ(Eval(*Fn(Op::kLength, Int(-123))), "INTEGER 4");
  EXPECT_EQ(Eval(*Fn(Op::kPos, Str("cd"), Str("abcdef"))), "INTEGER 3");
  EXPECT_EQ(Eval(*Fn(Op::kPos, Str("x"), Str("abc"))), "INTEGER 0");
  // The search respects case, and positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(Eval(*Fn(Op::kPos, Str("B"), Str("abc"))), "INTEGER 0");
  EXPECT_EQ(Eval(*Fn(Op::kPos, Null(BT::kString), Str("abc"))), "INTEGER 0");
  EXPECT_EQ(Eval(*Fn(Op::kPos, Str("a"), Null(BT::kString))), "INTEGER 0");
  // An 8-bit text and a wide one are brought to one form first; the answer counts characters and
  // not bytes.
  EXPECT_EQ(Eval(*Fn(Op::kPos, Wide(u"ข"), Str(Tis("กขค")))), "INTEGER 2");
  EXPECT_EQ(Eval(*Fn(Op::kPos, Int(3), Int(123))), "INTEGER 3");
}

TEST(StringFunctionTest, SubstringFormsAndEdges) {
  struct Case {
    int64_t start;
    int64_t length;  // -99: no length operand
    const char* result;
  };
  // The largest 32-bit value, kept in 64 bits. Start plus length can then reach 4294967294, which
  // does not fit in 32 bits, so the cases with kBig catch an end position that wraps round.
  const int64_t kBig = std::numeric_limits<int32_t>::max();
  // A start below 1 is moved to 1 and the length is kept whole: start 0 with length 3 gives "abc"
  // and not "ab". A start past the end, or a length of 0 or less, gives NULL instead of an empty
  // text.
  const Case cases[] = {
      {2, -99, "bcdef"},       {2, 3, "bcd"},   {1, 6, "abcdef"},     {0, 3, "abc"},
      {-5, 3, "abc"},          {6, 10, "f"},    {7, -99, "NULL"},     {7, 1, "NULL"},
      {2, 0, "NULL"},          {2, -1, "NULL"}, {kBig, kBig, "NULL"}, {1, kBig, "abcdef"},
      {-kBig, kBig, "abcdef"},
  };
  for (const Case& c : cases) {
    // -99 marks the form without a length; -1 could not serve, because it is tested as a real
    // length.
    auto node = c.length == -99
                    ? Fn(Op::kSubstring, Str("abcdef"), Large(c.start))
                    : Fn(Op::kSubstring, Str("abcdef"), Large(c.start), Large(c.length));
    EXPECT_EQ(Text(*node), c.result) << c.start << ", " << c.length;
  }
  EXPECT_EQ(Text(*Fn(Op::kSubstring, Null(BT::kString), Int(1), Int(2))), "NULL");
  EXPECT_EQ(WideText(*Fn(Op::kSubstring, Wide(u"กขคง"), Int(2), Int(2))), u"ขค");
  EXPECT_EQ(Text(*Fn(Op::kSubstring, Str(Tis("กขคง")), Int(3))), Tis("คง"));
  EXPECT_EQ(Text(*Fn(Op::kSubstring, Int(12345), Int(2), Int(3))), "234");
  // A NULL text gives NULL, but a NULL start or length is an error.
  EXPECT_EQ(CodeOf([] { Fn(Op::kSubstring, Str("abc"), Null(BT::kInteger))->GetValue(); }), 30016);
  EXPECT_EQ(CodeOf([] { Fn(Op::kSubstring, Str("abc"), Int(1), Null(BT::kInteger))->GetValue(); }),
            30016);
}

TEST(StringFunctionTest, TrimAndCase) {
  // Twelve characters: five blanks and controls in front, "ab c", then a blank and two controls.
  // Trimming takes control characters as well as blanks, while the blank inside the text stays.
  const std::string padded = std::string("\t\r\n  ab c \x01\x1f", 12);
  EXPECT_EQ(Text(*Fn(Op::kTrim, Str(padded))), "ab c");
  EXPECT_EQ(Text(*Fn(Op::kLTrim, Str(padded))), std::string("ab c \x01\x1f", 7));
  EXPECT_EQ(Text(*Fn(Op::kRTrim, Str(padded))), "\t\r\n  ab c");
  // When nothing is left after trimming, the result is NULL and not an empty text.
  EXPECT_EQ(Text(*Fn(Op::kTrim, Str("   "))), "NULL");
  EXPECT_EQ(Text(*Fn(Op::kTrim, Null(BT::kString))), "NULL");
  // Thai letters are bytes above 0x7F. Compared as signed characters they would be less than a
  // blank and would be trimmed away.
  EXPECT_EQ(Text(*Fn(Op::kTrim, Str(Tis(" ไทย ")))), Tis("ไทย"));  // bytes above 0x80 stay
  EXPECT_EQ(WideText(*Fn(Op::kTrim, Wide(u"\t ก ข\u0001 "))), u"ก ข");
  EXPECT_EQ(WideText(*Fn(Op::kRTrim, Wide(u" ก "))), u" ก");

  EXPECT_EQ(Text(*Fn(Op::kUpper, Str(Tis("ไทยabc")))), Tis("ไทยABC"));
  EXPECT_EQ(Text(*Fn(Op::kLower, Str(Tis("ไทยABC")))), Tis("ไทยabc"));
  // Wide text changes the case of accented letters too; Thai has no case and passes through
  // unchanged.
  EXPECT_EQ(WideText(*Fn(Op::kUpper, Wide(u"ไทยabcé"))), u"ไทยABCÉ");
  EXPECT_EQ(WideText(*Fn(Op::kLower, Wide(u"ABCÉ"))), u"abcé");
  EXPECT_EQ(Text(*Fn(Op::kUpper, Null(BT::kString))), "NULL");
  EXPECT_EQ(Eval(*Fn(Op::kUpper, Float(1.5))), "STRING 1.5");
  EXPECT_EQ(RaisedBy([] { Fn(Op::kSum, Str("a"))->GetValue(); }).message,
            "Unknown operator: 'SUM' - Native error: 30131");
}

TEST(StringFunctionTest, Concatenation) {
  EXPECT_EQ(Eval(*Fn(Op::kConcat, Int(2), Str("x"))), "STRING 2x");
  EXPECT_EQ(Eval(*Fn(Op::kConcat, Float(1.5), Str("x"), Int(7))), "STRING 1.5x7");
  // A NULL part adds nothing and does not make the whole NULL; only when both parts are NULL, as
  // below, is the result NULL.
  EXPECT_EQ(Eval(*Fn(Op::kConcat, Str("a"), Null(BT::kString), Str("b"))), "STRING ab");
  EXPECT_EQ(Eval(*Fn(Op::kConcat, Null(BT::kString), Str("b"))), "STRING b");
  EXPECT_EQ(Eval(*Fn(Op::kConcat, Null(BT::kString), Null(BT::kString))), "NULL");
  // One wide part makes the whole result wide, and the 8-bit part is converted from its code page.
  EXPECT_EQ(WideText(*Fn(Op::kConcat, Str(Tis("ก")), Wide(u"ข"))), u"กข");
}

// || and SUBSTRING over 8-bit text join and cut the parts where they lie; the plain way copies
// each part's value and adds it.  Random rows of parts (texts, NULL, a column's empty text,
// numbers and wide text among them), each expression evaluated row after row both ways: the
// same value, type and null each time.
TEST(StringFunctionTest, TextsJoinedInPlaceAsThePlainWay) {
  // The seed is fixed, so each run draws the same rows and a failure can be repeated from the row
  // and expression named in its trace.
  std::mt19937 random(1205);
  const std::string alphabet = "ab/0129 " + Tis("กขไ");
  // The current row's value of each column: 0 NULL text (STRING or CHAR), 1 a column's empty
  // text, 2-4 STRING text, 5 CHAR text, 6 an integer, 7 wide text (kinds past `kinds` never
  // drawn for that column).
  struct Column {
    int kinds;
    int kind;
    std::string text;
  };
  std::vector<Column> columns = {{6, 0, ""}, {6, 0, ""}, {6, 0, ""},
                                 {8, 0, ""}, {6, 0, ""}, {7, 0, ""}};
  FakeAO op;
  for (size_t c = 0; c < columns.size(); ++c) {
    // The value function keeps this pointer and reads the column each time it is evaluated, so the
    // expressions can be built once and see every new row. The vector must not grow after this, or
    // the pointers would dangle.
    Column* column = &columns[c];
    op.Add("T", "F" + std::to_string(c), AT::kString, 12, [column](TSDBVariant& v) {
      switch (column->kind) {
        // The type of the NULL comes from the length of the drawn text: an even length gives
        // STRING, an odd one CHAR.
        case 0: v.Clear(column->text.size() % 2 == 0 ? BT::kString : BT::kChar); break;
        case 5:
          v.Clear(BT::kChar);
          v.SetAsString(column->text);
          break;
        // One byte, the terminator alone: a text that is empty but not NULL, unlike kind 0.
        case 1: v.SetData("", 1, BT::kString, true); break;
        // Texts are 1 to 10 characters long, so the integers run from -2 to 7 and negative numbers
        // take part in the joins.
        case 6: v.SetAsInteger(static_cast<int32_t>(column->text.size()) - 3); break;
        case 7: v.SetAsWideString(u"\u0e01x"); break;
        default: v.SetAsString(column->text); break;
      }
    });
  }
  // Makes a new node on each call, because a node belongs to the one expression it is placed in;
  // the nodes still share the column's value.
  auto field = [&op](int c) {
    auto node = std::make_unique<TSDBExprNodeField>(nullptr, "", "F" + std::to_string(c));
    node->BindToAO(&op, nullptr, nullptr);
    return node;
  };
  std::vector<std::unique_ptr<TSDBExprNode>> nodes;
  // The date key of three parts, || over the columns in several orders, a number or wide text
  // first, in the middle and last, SUBSTRING of each column and of a join.
  nodes.push_back(Fn(Op::kConcat, Fn(Op::kSubstring, field(0), Int(7), Int(4)),
                     Fn(Op::kSubstring, field(0), Int(4), Int(2)),
                     Fn(Op::kSubstring, field(0), Int(1), Int(2))));
  nodes.push_back(Fn(Op::kConcat, field(0), field(1), field(2)));
  nodes.push_back(Fn(Op::kConcat, field(1), field(0)));
  nodes.push_back(Fn(Op::kConcat, field(2), field(3), field(1), field(0)));
  nodes.push_back(Fn(Op::kConcat, field(4), field(5), field(2)));
  nodes.push_back(Fn(Op::kConcat, field(3), field(0)));
  nodes.push_back(Fn(Op::kConcat, field(0), Str("-"), Null(BT::kString), field(1)));
  // Each column is cut once from inside the text and once from a start below 1, so numbers and
  // wide text also pass through SUBSTRING.
  for (int c = 0; c < 6; ++c) {
    nodes.push_back(Fn(Op::kSubstring, field(c), Int(2), Int(3)));
    nodes.push_back(Fn(Op::kSubstring, field(c), Int(-1)));
  }
  nodes.push_back(Fn(Op::kSubstring, Fn(Op::kConcat, field(1), field(0), field(2)), Int(3), Int(2)));
  for (int row = 0; row < 400; ++row) {
    for (Column& column : columns) {
      column.kind = static_cast<int>(random() % static_cast<unsigned>(column.kinds));
      column.text.clear();
      for (size_t n = 1 + random() % 10; n > 0; --n) column.text += alphabet[random() % alphabet.size()];
    }
    for (size_t n = 0; n < nodes.size(); ++n) {
      SCOPED_TRACE("row " + std::to_string(row) + ", expression " + std::to_string(n));
      // The switch is static, shared by all nodes of the class, so it is set before each
      // evaluation and must not be left off. Every pass ends with it on.
      TSDBExprNodeStringFunction::SetTextsJoinedInPlace(false);
      const TSDBVariant& plain = nodes[n]->GetValue();
      // Both results come from the same node, and the second evaluation may overwrite the value
      // this reference points to. Text and type are therefore copied before the switch is changed.
      const std::string expected = Show(plain);
      const BT expected_type = plain.Type();
      TSDBExprNodeStringFunction::SetTextsJoinedInPlace(true);
      const TSDBVariant& joined = nodes[n]->GetValue();
      EXPECT_EQ(Show(joined), expected);
      // Compared separately because a NULL has a type as well.
      EXPECT_EQ(joined.Type(), expected_type);
    }
  }
}

TEST(StringFunctionTest, TypesAndSizes) {
  FakeAO op;
  // Large text types turn into the ordinary string type of the same width of character, whereas
  // CHAR below stays CHAR.
  EXPECT_EQ(Fn(Op::kUpper, OperatorField(op, AT::kMemo, 0))->GetDataType(), AT::kString);
  EXPECT_EQ(Fn(Op::kTrim, OperatorField(op, AT::kFormattedMemo, 0))->GetDataType(), AT::kString);
  EXPECT_EQ(Fn(Op::kSubstring, OperatorField(op, AT::kWideMemo, 0), Int(1))->GetDataType(),
            AT::kWideString);
  EXPECT_EQ(Fn(Op::kLower, OperatorField(op, AT::kChar, 4))->GetDataType(), AT::kChar);
  EXPECT_EQ(Fn(Op::kLength, Str("x"))->GetDataType(), AT::kInteger);
  EXPECT_EQ(Fn(Op::kPos, Str("x"), Str("y"))->GetDataType(), AT::kInteger);
  EXPECT_EQ(Fn(Op::kConcat, Str("x"), Wide(u"y"))->GetDataType(), AT::kWideString);

  EXPECT_EQ(Fn(Op::kUpper, OperatorField(op, AT::kString, 20))->GetDataSize(), 20);
  EXPECT_EQ(Fn(Op::kSubstring, OperatorField(op, AT::kString, 20), Int(1))->GetDataSize(), 20);
  // A memo field has no size of its own to offer. A constant length supplies the column width, 30
  // here; without one the width is 4096.
  EXPECT_EQ(Fn(Op::kSubstring, OperatorField(op, AT::kMemo, 0), Int(1), Int(30))->GetDataSize(),
            30);
  EXPECT_EQ(Fn(Op::kSubstring, OperatorField(op, AT::kMemo, 0), Int(1))->GetDataSize(), 4096);
  EXPECT_EQ(Fn(Op::kLength, Str("abc"))->GetDataSize(), 0);
  // The parts of a concatenation come to one type: the number becomes a cast to text.
  auto concat = Fn(Op::kConcat, Str("abc"), Int(12345));
  // Three characters for "abc" and 11 for the number, enough for -2147483648. The width goes by
  // the type and not by the five digits of this value.
  EXPECT_EQ(concat->GetDataSize(), 14);
  EXPECT_NE(dynamic_cast<TSDBExprNodeCast*>(concat->Operand(1)), nullptr);
  EXPECT_EQ(Eval(*concat), "STRING abc12345");
  // Asked again after evaluation, the size must be the same: the cast already put in place is not
  // to be counted or wrapped a second time.
  EXPECT_EQ(concat->GetDataSize(), 14);
}

TEST(SplitNameListTest, Items) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // Items are split at semicolons, trimmed and put in upper case. A semicolon at the very end
  // opens no further item, but a blank after it does, and that item is empty. In the same way an
  // empty text gives no items, while one of blanks only gives a single empty item.
  const Case cases[] = {
      {"", {}},
      {"a", {"A"}},
      {" a ; b_c ;d", {"A", "B_C", "D"}},
      {"a;;b", {"A", "", "B"}},
      {"a;", {"A"}},
      {";", {""}},
      {"a; ", {"A", ""}},
      {"  ", {""}},
  };
  // One list serves all the cases and starts with a leftover entry, so each call has to replace
  // the contents and not add to them.
  std::vector<std::string> list = {"stale"};
  for (const Case& c : cases) {
    SplitNameList(list, c.text);
    EXPECT_EQ(list, c.items) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace sdb::expr_test
