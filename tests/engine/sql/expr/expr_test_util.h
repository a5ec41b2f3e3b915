// Helpers of the expression node tests: constant nodes, a stand-in relational operator, a
// stand-in subquery, and a MEMORY table seen through a local cursor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node.h"
#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_case.h"
#include "engine/sql/expr/expr_node_cast.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expr_node_system.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/lexer.h"
#include "engine/sql/sql_params.h"
#include "engine/sql/expr/relational_operator.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/scan_condition.h"
#include "tests/engine/access/access_test_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb::expr_test {

using AT = TSDBAdvancedFieldType;
using BT = TSDBBaseFieldType;
using Op = TSDBOperatorCode;
using NodePtr = std::unique_ptr<TSDBExprNode>;
using testing::CodeOf;
using testing::RaisedBy;

// --- Nodes -----------------------------------------------------------------------------------

// A node of class T with operator `op` and the given operands in order.
template <typename T, typename... Nodes>
std::unique_ptr<T> Node(Op op, Nodes... operands) {
  auto node = std::make_unique<T>(op, true, false);
  (node->AddOperand(std::move(operands)), ...);
  return node;
}

inline std::unique_ptr<TSDBExprNodeConst> Const(const std::function<void(TSDBVariant&)>& set) {
  auto node = std::make_unique<TSDBExprNodeConst>(true, false);
  set(node->Value);
  return node;
}
inline std::unique_ptr<TSDBExprNodeConst> Null(BT type = BT::kUnknown) {
  return Const([type](TSDBVariant& v) { v.Clear(type); });
}
inline std::unique_ptr<TSDBExprNodeConst> Int(int32_t x) {
  return Const([x](TSDBVariant& v) { v.SetAsInteger(x); });
}
inline std::unique_ptr<TSDBExprNodeConst> Large(int64_t x) {
  return Const([x](TSDBVariant& v) { v.SetAsLargeInt(x); });
}
inline std::unique_ptr<TSDBExprNodeConst> Float(double x) {
  return Const([x](TSDBVariant& v) { v.SetAsDouble(x); });
}
inline std::unique_ptr<TSDBExprNodeConst> Str(std::string x) {
  return Const([x](TSDBVariant& v) { v.SetAsString(x); });
}
inline std::unique_ptr<TSDBExprNodeConst> Wide(std::u16string x) {
  return Const([x](TSDBVariant& v) { v.SetAsWideString(x); });
}
inline std::unique_ptr<TSDBExprNodeConst> Bool(bool x) {
  return Const([x](TSDBVariant& v) { v.SetAsBoolean(x); });
}
// A value of base type `type` made from `text` (the typed conversion).
inline std::unique_ptr<TSDBExprNodeConst> Typed(BT type, std::string text) {
  return Const([type, text](TSDBVariant& v) {
    v.Clear(type);
    v.SetAsString(text);
  });
}

// Thai (or any) text written in UTF-8 in the test source, as the engine's 8-bit text.
inline std::string Tis(const char* utf8) { return platform::Utf8ToCp874(utf8); }

// "NULL", or the base type's name and the value's text: "INTEGER 3", "STRING abc".
inline std::string Show(const TSDBVariant& v) {
  if (v.IsNull()) return "NULL";
  return std::string(BaseFieldTypeName(v.Type())) + " " + v.GetAsString();
}
inline std::string Eval(TSDBExprNode& node) { return Show(node.GetValue()); }
// LOGICAL results: "true", "false" or "NULL".
inline std::string Truth(TSDBExprNode& node) {
  const TSDBVariant& v = node.GetValue();
  if (v.IsNull()) return "NULL";
  EXPECT_EQ(v.Type(), BT::kLogical);
  return v.GetAsBoolean() ? "true" : "false";
}

// The memory manager's bytes in use, to show that a path gives back what it took.
inline int64_t BytesInUse() { return MemoryManager().AllocatedSize(); }

// --- A relational operator ------------------------------------------------------------------

// Result fields with a table name each; FindFields matches the name (ignoring case, "*" for
// all) and, when given, the table name.  Its inputs make a tree of operators.
class FakeAO : public ISDBAO {
 public:
  struct Field {
    std::string table;
    std::string name;
    AT type = AT::kInteger;
    int32_t size = 0;
    int32_t precision = 0;
    std::function<void(TSDBVariant&)> value;  // the current row's value; null: NULL
  };

  FakeAO& Add(std::string table, std::string name, AT type = AT::kInteger, int32_t size = 0,
              std::function<void(TSDBVariant&)> value = nullptr, int32_t precision = 0) {
    fields.push_back({std::move(table), std::move(name), type, size, precision, std::move(value)});
    return *this;
  }

  int32_t FindFields(std::string_view name, std::string_view qualifier, bool,
                     std::vector<int32_t>* positions, bool) override {
    auto upper = [](std::string_view s) { return platform::UpperCaseA(s); };
    int32_t count = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (name != "*" && upper(fields[i].name) != upper(name)) continue;
      if (!qualifier.empty() && upper(fields[i].table) != upper(qualifier)) continue;
      ++count;
      if (positions != nullptr) positions->push_back(static_cast<int32_t>(i));
    }
    return count;
  }
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool allow_hidden) override {
    ++reads;
    last_allow_hidden = allow_hidden;
    value.Clear();
    const Field& f = fields.at(static_cast<size_t>(field_no));
    if (f.value) f.value(value);
  }
  TSDBAdvancedFieldType GetFieldDataType(int32_t n) override { return fields.at(n).type; }
  int32_t GetFieldSize(int32_t n) override { return fields.at(n).size; }
  int32_t GetFieldPrecision(int32_t n) override { return fields.at(n).precision; }
  bool IsGroupBy() const override { return group_by; }
  ISDBAO* LeftChild() override { return left; }
  ISDBAO* RightChild() override { return right; }
  bool IsOuterJoin() const override { return outer_join; }
  void SetCondition(std::unique_ptr<TSDBExpression> c) override { condition = std::move(c); }

  std::vector<Field> fields;
  bool group_by = false;
  // An operator tree for the push-down of conditions: inputs (borrowed), an outer join, and
  // the condition the operator received.
  FakeAO* left = nullptr;
  FakeAO* right = nullptr;
  bool outer_join = false;
  std::unique_ptr<TSDBExpression> condition;
  int32_t reads = 0;
  bool last_allow_hidden = false;
};

// --- A subquery ----------------------------------------------------------------------------

// Answers from a fixed list of INTEGER values (its first column) and logs the questions.
class FakeSubquery : public TSDBExprNode, public ISDBSubquery {
 public:
  explicit FakeSubquery(std::vector<int32_t> rows)
      : TSDBExprNode(true, false), rows(std::move(rows)) {}
  TSDBVariant& GetValue() override { return Value; }
  ISDBSubquery* AsSubquery() override { return this; }
  bool Exists() override {
    log.push_back("exists");
    return !rows.empty();
  }
  TSDBTruth In(const TSDBVariant& value) override {
    log.push_back("in " + Show(value));
    if (rows.empty()) return TSDBTruth::kFalse;
    if (value.IsNull()) return TSDBTruth::kUnknown;
    for (int32_t r : rows)
      if (r == value.GetAsInteger()) return TSDBTruth::kTrue;
    return TSDBTruth::kFalse;
  }
  bool Compare(TSDBOperatorCode op, bool all, const TSDBVariant& value) override {
    log.push_back(std::string(all ? "all " : "any ") + std::string(OperatorName(op)) + " " +
                  Show(value));
    return all;
  }
  std::vector<int32_t> rows;
  std::vector<std::string> log;
};

// --- A MEMORY table ---------------------------------------------------------------------------

// The in-memory database with the local engines installed, one session, and tables created
// through local cursors.
class MemoryDatabase {
 public:
  MemoryDatabase() {
    InstallLocalEngines();
    session.DatabaseName = "MEMORY";
    session.SetConnected(true);
  }
  ~MemoryDatabase() {
    cursors.clear();
    session.SetConnected(false);
    ReleaseLocalEngines();
  }
  MemoryDatabase(const MemoryDatabase&) = delete;
  MemoryDatabase& operator=(const MemoryDatabase&) = delete;

  static TSDBFieldDef* AddField(TSDBFieldDefs& defs, const std::string& name, AT type,
                                int32_t size = 0) {
    return access_test::AddField(defs, name, type, size);
  }
  void Create(const std::string& name, const TSDBFieldDefs& fields,
              const TSDBIndexDefs* indexes = nullptr) {
    access_test::CreateTestTable(session, name, fields, indexes);
  }
  // An open cursor on `name` with a record buffer (owned by this object).
  TSDBLocalCursor& Open(const std::string& name) {
    cursors.push_back(access_test::OpenCursor(session, name));
    return *cursors.back();
  }

  // Inserts a record: `fill` sets the fields of the cursor's record buffer.
  static void Insert(TSDBLocalCursor& c, const std::function<void(TSDBLocalCursor&)>& fill) {
    c.InitRecord(c.RecordBuffer, true);
    fill(c);
    c.Post(true);
    ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);
  }
  static void Set(TSDBLocalCursor& c, const std::string& field,
                  const std::function<void(TSDBVariant&)>& set) {
    TSDBVariant v;
    set(v);
    c.SetFieldValue(v, c.TableFieldDefs->IndexOfName(field), true);
  }
  // Writes `bytes` into large field `field` of the record being inserted.
  static void SetBlob(TSDBLocalCursor& c, const std::string& field, const std::string& bytes) {
    const int32_t no = c.FieldDefs->IndexOfName(field);
    TSDBStream* stream = c.OpenBlob(true, false, no, TSDBBlobOpenMode::kWrite);
    stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    c.CloseBlob(no);
  }

  TSDBLocalSession session;
  std::vector<std::unique_ptr<TSDBLocalCursor>> cursors;
};

}  // namespace sdb::expr_test

namespace sdb::expr_test {

// An expression that is only an owner of nodes in scan conditions.
class OwnerExpression : public ISDBExpression {
 public:
  void BindToCursor(TSDBCursor&, ISDBAO*, TSDBCursor*) override {}
  void SetRecordBuffer(const uint8_t*) override {}
  bool GetAsBoolean() override { return false; }
  bool IsEmpty() const override { return false; }
};

// A MEMORY table T (A INTEGER, B INTEGER, S STRING(5), W WIDESTRING(5)) with rows
// (1, 10, 'ab'), (2, NULL, 'AB'), (NULL, 30, NULL), (4, 40, 'cd'), and an index on (A, B).
class ScanTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBFieldDefs fields;
    MemoryDatabase::AddField(fields, "A", AT::kInteger);
    MemoryDatabase::AddField(fields, "B", AT::kInteger);
    MemoryDatabase::AddField(fields, "S", AT::kString, 5);
    MemoryDatabase::AddField(fields, "W", AT::kWideString, 5);
    TSDBIndexDefs indexes;
    TSDBIndexDef* ab = indexes.AddIndexDef();
    ab->Name = "IAB";
    ab->SetColumns({"A", "B"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    db_.Create("T", fields, &indexes);
    cursor_ = &db_.Open("T");
    const struct {
      int a, b;
      const char* s;
    } rows[] = {{1, 10, "ab"}, {2, -1, "AB"}, {-1, 30, nullptr}, {4, 40, "cd"}};
    for (const auto& r : rows)
      MemoryDatabase::Insert(*cursor_, [&](TSDBLocalCursor& c) {
        if (r.a >= 0) MemoryDatabase::Set(c, "A", [&](TSDBVariant& v) { v.SetAsInteger(r.a); });
        if (r.b >= 0) MemoryDatabase::Set(c, "B", [&](TSDBVariant& v) { v.SetAsInteger(r.b); });
        if (r.s) MemoryDatabase::Set(c, "S", [&](TSDBVariant& v) { v.SetAsString(r.s); });
      });
    index_ab_.Assign(*cursor_->IndexDefs->GetDefByName("IAB"));
  }
  NodePtr Field(const char* name) { return std::make_unique<TSDBExprNodeField>(cursor_, "", name); }
  // The value the condition's key holds for field `name`.
  std::string KeyValue(const TSDBScanSearchCondition& condition, const char* name) {
    TSDBExprNodeField field(cursor_, "", name);
    field.SetRecordBuffer(condition.KeyBuffer, false);
    return Eval(field);
  }

  MemoryDatabase db_;
  TSDBLocalCursor* cursor_ = nullptr;
  TSDBIndexDef index_ab_;
  OwnerExpression owner_;
};

}  // namespace sdb::expr_test

namespace sdb::expr_test {

// --- Printed trees -------------------------------------------------------------------------

// A constant: 5 (INTEGER), 5L (LARGEINT), 1.5F (FLOAT), 'ab' (STRING), N'ab' (WIDESTRING),
// TRUE / FALSE (LOGICAL), NULL:INTEGER, else the type number and the text ("15:..." a DATE).
inline std::string PrintValue(const TSDBVariant& v) {
  const int type = static_cast<int>(v.Type());
  if (v.IsNull()) {
    switch (v.Type()) {
      case BT::kInteger: return "NULL:INTEGER";
      case BT::kString: return "NULL:STRING";
      case BT::kUnknown: return "NULL";
      default: return "NULL:" + std::to_string(type);
    }
  }
  switch (v.Type()) {
    case BT::kInteger: return v.GetAsString();
    case BT::kLargeInt: return v.GetAsString() + "L";
    case BT::kFloat: return v.GetAsString() + "F";
    case BT::kString: return "'" + v.GetAsString() + "'";
    case BT::kWideString: return "N'" + v.GetAsString() + "'";
    case BT::kLogical: return v.GetAsBoolean() ? "TRUE" : "FALSE";
    case BT::kBlob: return "18:" + std::to_string(v.Size()) + " bytes";
    default: return std::to_string(type) + ":" + v.GetAsString();
  }
}

// The name a tree print gives an operator code.
inline std::string CodeName(Op code) {
  static const char* const kNames[] = {
      "", "=", "<>", ">", "<", ">=", "<=", "NOT", "AND", "OR", "IN", "NOT IN", "EXISTS",
      "BETWEEN", "NOT BETWEEN", "LIKE", "NOT LIKE", "IS NULL", "IS NOT NULL", "?19", "?20", "+",
      "NEG", "*", "/", "||", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "LENGTH", "POS",
      "SUBSTRING", "SUM", "AVG", "MIN", "MAX", "COUNT", "COUNT(*)", "NOW", "CURRENT_DATE",
      "CURRENT_TIME", "TODATE", "TOSTRING", "CAST", "LASTAUTOINC", "MIMETOBIN", "ROWNUM", "DAV",
      "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND",
      "SIGN", "SIN", "SQR", "SQRT"};
  const auto n = static_cast<size_t>(code);
  return n < std::size(kNames) ? kNames[n] : "?" + std::to_string(n);
}

// A node that prints itself (the subqueries of the tests).
class PrintableSubquery {
 public:
  virtual ~PrintableSubquery() = default;
  virtual std::string Printed() const = 0;
};

// A tree in prefix form: (= A 5), (AND a b c), (CASE x WHEN 1 THEN 'a' ELSE 'b').  Comparisons
// show their flags: ":ci" ignores case, ":partial", ":fold" (NULL is a value), ":all" / ":any";
// LIKE shows ":ci"; a subquery prints as (SUBQUERY ...) through its node's own text.
inline std::string Print(const TSDBExprNode* node) {
  if (node == nullptr) return "<none>";
  if (const auto* c = dynamic_cast<const TSDBExprNodeConst*>(node)) return PrintValue(c->Value);
  if (const auto* f = dynamic_cast<const TSDBExprNodeField*>(node))
    return f->Qualifier.empty() ? f->FieldName : f->Qualifier + "." + f->FieldName;
  if (const auto* q = dynamic_cast<const PrintableSubquery*>(node)) return q->Printed();
  std::string text = "(" + CodeName(node->OperatorCode);
  if (const auto* k = dynamic_cast<const TSDBExprNodeCase*>(node)) {
    text = "(CASE";
    if (k->InputNode != nullptr) text += " " + Print(k->InputNode);
    for (size_t i = 0; i < k->WhenNodes.size() && i < k->ThenNodes.size(); ++i)
      text += " WHEN " + Print(k->WhenNodes[i]) + " THEN " + Print(k->ThenNodes[i]);
    if (k->ElseNode != nullptr) text += " ELSE " + Print(k->ElseNode);
    return text + ")";
  }
  if (const auto* cmp = dynamic_cast<const TSDBExprNodeComparison*>(node)) {
    if (cmp->Quantifier == TSDBQuantifier::kAll) text += ":all";
    if (cmp->Quantifier == TSDBQuantifier::kAny) text += ":any";
    if (cmp->CaseInsensitive) text += ":ci";
    if (cmp->PartialCompare) text += ":partial";
    if (!cmp->KeepNullCodes) text += ":fold";
  }
  if ((node->OperatorCode == Op::kLike || node->OperatorCode == Op::kNotLike) &&
      node->CaseInsensitive)
    text += ":ci";
  if (const auto* a = dynamic_cast<const TSDBExprNodeAggregated*>(node); a && a->Distinct)
    text += " DISTINCT";
  if (const auto* c = dynamic_cast<const TSDBExprNodeCast*>(node))
    text += " AS " + std::string(AdvancedFieldTypeName(c->TargetType));
  if (const auto* y = dynamic_cast<const TSDBExprNodeSystem*>(node);
      y && node->OperatorCode == Op::kLastAutoinc)
    text += " " + y->TableName + "." + y->AutoincFieldName;
  for (const auto& operand : node->Operands) text += " " + Print(operand.get());
  return text + ")";
}

inline std::string Print(const TSDBExpression& e) { return Print(e.Root.get()); }

// --- Subqueries ----------------------------------------------------------------------------

// A subquery node made by FakeSubqueryFactory: it passes over the tokens of its query up to the
// ")" that closes the parentheses it stands in (or the end), and prints as
// (SUBQUERY[1col][1row] <its tokens>).
class ParsedSubquery : public FakeSubquery, public PrintableSubquery {
 public:
  ParsedSubquery(bool one_column, TSDBLexer& lexer, bool one_row)
      : FakeSubquery({}), one_column_(one_column), one_row_(one_row) {
    TToken token;
    int depth = 0;
    for (bool more = lexer.GetCurrentToken(token); more; more = lexer.GetNextToken(token)) {
      if (token.TokenType == TTokenType::tktRightParenthesis && depth-- == 0) break;
      if (token.TokenType == TTokenType::tktLeftParenthesis) ++depth;
      text_ += (text_.empty() ? "" : " ") + token.Text;
    }
  }
  std::string Printed() const override {
    return std::string("(SUBQUERY") + (one_column_ ? "[1col]" : "") + (one_row_ ? "[1row]" : "") +
           " " + text_ + ")";
  }

 private:
  bool one_column_, one_row_;
  std::string text_;
};

// Installed for the life of the object.
class FakeSubqueryFactory : public ISDBSubqueryFactory {
 public:
  FakeSubqueryFactory() { SetSubqueryFactory(this); }
  ~FakeSubqueryFactory() override { SetSubqueryFactory(nullptr); }
  std::unique_ptr<TSDBExprNode> CreateSubquery(bool one_column, TSDBLexer& lexer, ISDBQueryContext*,
                                               bool one_row) override {
    return std::make_unique<ParsedSubquery>(one_column, lexer, one_row);
  }
};

// --- Parsing texts -------------------------------------------------------------------------

// "E<code> <message>" of an engine error, its " - Native error: ..." tail cut off.
inline std::string ErrorText(const ESDBException& e) {
  std::string message = e.Message();
  const size_t tail = message.find(" - Native error:");
  if (tail != std::string::npos) message.resize(tail);
  return "E" + std::to_string(e.NativeError()) + " " + message;
}

// The first command of `text` (parameters from `params`) parsed into `e` by `parse`; the
// printed tree, or the error, and " | <token>" when the lexer does not stand past the end.
inline std::string ParseWith(TSDBExpression& e, std::string_view text,
                             const std::function<void(TSDBExpression&, TSDBLexer&)>& parse,
                             const TSDBSQLParams* params = nullptr) {
  try {
    TSDBLexer lexer(std::string(text), params);
    lexer.NextCommand();
    parse(e, lexer);
    TToken rest;
    const bool more = lexer.GetCurrentToken(rest);
    e.Lexer = nullptr;
    return Print(e) + (more ? " | " + rest.Text : "");
  } catch (const ESDBException& error) {
    e.Lexer = nullptr;
    return ErrorText(error);
  }
}

// A search condition over no cursor.
inline std::string Condition(std::string_view text, const TSDBSQLParams* params = nullptr) {
  TSDBExpression e;
  return ParseWith(
      e, text, [](TSDBExpression& x, TSDBLexer& lexer) { x.ParseCondition(nullptr, lexer); },
      params);
}

// A value expression over no cursor; "<none>" when the text is no value.
inline std::string ValueOf(std::string_view text, const TSDBSQLParams* params = nullptr) {
  TSDBExpression e;
  return ParseWith(
      e, text, [](TSDBExpression& x, TSDBLexer& lexer) { x.ParseValue(nullptr, lexer); }, params);
}

}  // namespace sdb::expr_test
