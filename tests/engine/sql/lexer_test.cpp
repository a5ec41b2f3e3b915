// Labels: sqllexer
#include "engine/sql/lexer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_params.h"
#include "engine/storage/core/platform_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using TT = TTokenType;

// The enum value is used directly as the index, so the names must stand in the enum's order, and a
// new token type needs its own entry here.
const char* TypeName(TT type) {
  static const char* const kNames[] = {"none", "str", "quo", "brk", "int", "flt",
                                       "res",  "par", "lp",  "rp",  "com", "dot"};
  return kNames[static_cast<int>(type)];
}

// "type:text@line:column", with "#id" after the text of a reserved word.
std::string Describe(const TToken& t) {
  std::string out = std::string(TypeName(t.TokenType)) + ":" + t.Text;
  if (t.ReservedWord != kNotReservedWord) out += "#" + std::to_string(t.ReservedWord);
  return out + "@" + std::to_string(t.LineNum) + ":" + std::to_string(t.ColumnNum);
}

// Every command's tokens, commands separated by " | ".
std::string Describe(const TSDBLexer& lexer) {
  // The separator is written between commands only, so a text without commands gives "" and an
  // empty command would show up as a stray " | ". This is how the tables below can tell a dropped
  // command from an empty one.
  std::string out;
  for (int32_t c = 0; c < lexer.GetCommandCount(); ++c) {
    if (c > 0) out += " | ";
    const TSQLCommand& command = lexer.GetCommand(c);
    for (int32_t i = 0; i < command.TokenCount(); ++i) {
      if (i > 0) out += " ";
      out += Describe(command.Tokens[static_cast<size_t>(i)]);
    }
  }
  return out;
}

// Without a parameter list the text must hold no markers, since cutting ":name" or "?" then raises
// instead of giving tokens.
std::string Lex(const std::string& sql, const TSDBSQLParams* params = nullptr) {
  return Describe(TSDBLexer(sql, params));
}

// Each row compares the whole stream, so a wrong type, reserved word id or position fails as
// surely as a wrong text. Positions count source characters, not token characters: 'it''s' becomes
// the four characters it's but takes seven in the source, so after the space the next quote starts
// at column 9.
TEST(LexerTest, TokenStreams) {
  struct Case {
    const char* sql;
    const char* tokens;
  };
  const Case cases[] = {
      // Commands: ";" ends one, empty ones are none.
      {"SELECT a;; SELECT b;", "res:SELECT#179@1:1 str:a@1:8 | res:SELECT#179@1:12 str:b@1:19"},
      {"  ; ;\n\t;  ", ""},
      {"-- only a comment\n/* and another */ ", ""},
      {"a;", "str:a@1:1"},
      // Words and operators; words keep their case.
      {"Name=Price", "str:Name@1:1 str:=@1:5 str:Price@1:6"},
      {"a.b", "str:a@1:1 dot:.@1:2 str:b@1:3"},
      {"a . b", "str:a@1:1 dot:.@1:3 str:b@1:5"},
      {"a.5", "str:a@1:1 flt:.5@1:2"},
      {"t.*", "str:t@1:1 dot:.@1:2 str:*@1:3"},
      {"..", "dot:.@1:1 dot:.@1:2"},
      {"a+b-c*d/e", "str:a@1:1 str:+@1:2 str:b@1:3 str:-@1:4 str:c@1:5 str:*@1:6 str:d@1:7 "
                    "str:/@1:8 str:e@1:9"},
      {"a<>b<=c>=d||e", "str:a@1:1 str:<>@1:2 str:b@1:4 str:<=@1:5 str:c@1:7 str:>=@1:8 "
                        "str:d@1:10 str:||@1:11 str:e@1:13"},
      {"a=<b", "str:a@1:1 str:=@1:2 str:<@1:3 str:b@1:4"},
      {"a<b>c|d", "str:a@1:1 str:<@1:2 str:b@1:3 str:>@1:4 str:c@1:5 str:|@1:6 str:d@1:7"},
      {"a!b #x", "str:a!b@1:1 str:#x@1:5"},
      {"f(x, y)", "str:f@1:1 lp:(@1:2 str:x@1:3 com:,@1:4 str:y@1:6 rp:)@1:7"},
      // Numbers.
      {"1.5e-3", "flt:1.5e-3@1:1"},
      {"1E+5 2e5", "flt:1E+5@1:1 flt:2e5@1:6"},
      {"1-3", "int:1@1:1 str:-@1:2 int:3@1:3"},
      {"1+2", "int:1@1:1 str:+@1:2 int:2@1:3"},
      {"E+5", "str:E@1:1 str:+@1:2 int:5@1:3"},
      {"5 .5 5.", "int:5@1:1 flt:.5@1:3 flt:5.@1:6"},
      {"stk_post = 2.00", "str:stk_post@1:1 str:=@1:10 flt:2.00@1:12"},
      {"1..2", "flt:1..2@1:1"},  // no number: left to the parser's conversion
      {"9223372036854775807 1e308 1e-400 0e999",
       "int:9223372036854775807@1:1 flt:1e308@1:21 flt:1e-400@1:27 flt:0e999@1:34"},
      // Quotes.
      {"'it''s' \"say \"\"hi\"\"\"", "quo:it's@1:1 quo:say \"hi\"@1:9"},
      {"''", "quo:@1:1"},
      {"\"a;b--c/*d\"", "quo:a;b--c/*d@1:1"},
      {"[select] `select`", "brk:select@1:1 str:select@1:10"},
      {"[a]]b] [x y]", "brk:a]b@1:1 brk:x y@1:8"},
      {"`a\\\\b` `a\\xb` `a``b`", "str:a\\b@1:1 str:axb@1:8 str:a`b@1:15"},
      {"`x\\`y", "str:x@1:1 str:y@1:5"},  // a backquote after a backslash still closes
      {"`:p` [?]", "str::p@1:1 brk:?@1:6"},  // names, not parameter markers
      {"x'a'", "str:x'a'@1:1"},            // quotes inside a word are text
      {"a.'x'", "str:a@1:1 dot:.@1:2 quo:x@1:3"},
      {"'a\nb' c", "quo:a\nb@1:1 str:c@2:4"},
      // Reserved words.
      {"ABSOLUTE abs DAV dav Abs", "str:ABSOLUTE@1:1 res:abs#266@1:10 res:DAV#266@1:14 "
                                   "res:dav#266@1:18 res:Abs#266@1:22"},
      {"action sqrt Select", "res:action#1@1:1 res:sqrt#281@1:8 res:Select#179@1:13"},
      {"END-EXEC", "res:END#73@1:1 str:-@1:4 res:EXEC#78@1:5"},
      {"like:p", "res:like#123@1:1 par:p@1:5"},
      // Comments separate nothing.
      {"x--c\nfrom", "str:xfrom@1:1"},
      {"a/*c*/b", "str:ab@1:1"},
      {"a /* c */ b", "str:a@1:1 str:b@1:11"},
      {"1/*x*/2", "int:12@1:1"},
      {"1e/**/-3", "flt:1e-3@1:1"},  // the comment leaves the previous character alone
      {"/* x\n y */ a", "str:a@2:7"},
      {"a -- x\r\nb", "str:a@1:1 str:b@2:1"},
      // Lines and columns.
      {"SELECT\r\n  a,\n\tb\nFROM t",
       "res:SELECT#179@1:1 str:a@2:3 com:,@2:4 str:b@3:2 res:FROM#90@4:1 str:t@4:6"},
  };
  // One parameter without a value is enough, because Describe prints a marker's text and not its
  // value. It must exist for "like:p" to cut at all, while `:p` and [?] must become names without
  // looking at the list.
  TSDBSQLParams params;
  params.AddParam().SetName("p");
  for (const Case& c : cases) EXPECT_EQ(Lex(c.sql, &params), c.tokens) << c.sql;
}

// The position in a message is where the unfinished piece began, not where the text ended. With
// two brackets open the later one is named: "SELECT f((a)" reports column 10, not 9. An open
// bracket also goes before an open quote, as "SELECT f('abc" reports the bracket at column 9. Each
// command is checked for itself, so a bracket cannot close across ";".
TEST(LexerTest, LexicalErrors) {
  struct Case {
    const char* sql;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"12ab", 30062, "Invalid numeric symbol 'a' at line 1, column 3"},
      {"SELECT\n  1.5x", 30062, "Invalid numeric symbol 'x' at line 2, column 6"},
      {"1'a'", 30062, "Invalid numeric symbol ''' at line 1, column 2"},
      {"SELECT f((a)", 30059, "Missing symbol ')' at line 1, column 10"},
      {"SELECT (a; SELECT b", 30059, "Missing symbol ')' at line 1, column 8"},
      {"SELECT a; SELECT (b", 30059, "Missing symbol ')' at line 1, column 18"},
      {"SELECT a)) ;", 30060, "Unexpected symbol ')' found at line 1, column 10"},
      {"SELECT 'abc", 30061, "Unterminated string at line 1, column 8"},
      {"SELECT a;\n x = \"abc;\nSELECT b", 30061, "Unterminated string at line 2, column 6"},
      {"SELECT [abc", 30061, "Unterminated string at line 1, column 8"},
      {"SELECT `abc\\", 30061, "Unterminated string at line 1, column 8"},
      {"SELECT f('abc", 30059, "Missing symbol ')' at line 1, column 9"},
      {"UPDATE t SET a=1 /* WHERE id=5", 30065, "Unterminated comment at line 1, column 18"},
      {"SELECT 1; /* open", 30065, "Unterminated comment at line 1, column 11"},
      {"/*", 30065, "Unterminated comment at line 1, column 1"},
      {"SELECT 9223372036854775808", 30068,
       "Numeric value '9223372036854775808' out of range at line 1, column 8"},
      {"SELECT\n 99999999999999999999999", 30068,
       "Numeric value '99999999999999999999999' out of range at line 2, column 2"},
      {"x = 1e309", 30068, "Numeric value '1e309' out of range at line 1, column 5"},
      {"x = 1.8E+308", 30068, "Numeric value '1.8E+308' out of range at line 1, column 5"},
      {"x = :nothing", 30358, "Value for parameter 'nothing' not found"},
  };
  for (const Case& c : cases) {
    // The constructor does the whole cut, so making the lexer is enough to raise. The null list
    // also serves the ":nothing" row: a named marker without a list gives the same error as a name
    // that is not in one.
    const testing::Raised r = testing::RaisedBy([&] { TSDBLexer lexer(c.sql, nullptr); });
    EXPECT_EQ(r.code, c.code) << c.sql;
    // The raised message ends with the code once more, so the table holds only the part before " -
    // Native error: ".
    EXPECT_EQ(r.message, std::string(c.message) + " - Native error: " + std::to_string(c.code))
        << c.sql;
  }
}

// Three parameters whose places matter as much as their names: 0 is "Name" with 5, 1 is a Thai
// name with "x", 2 is "Nothing" with NULL. The tests of "?" count on this order, so a new
// parameter belongs at the end, and the tests that expect index 3 to be out of range must then
// change too.
class LexerParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBSQLParam& name = params_.AddParam();
    name.SetName("Name");
    name.SetAsInteger(5);
    TSDBSQLParam& other = params_.AddParam();
    // The name is stored as code page 874 bytes, and the tests convert the marker in the SQL text
    // the same way. Left as UTF-8 on one side, the two would not match.
    other.SetName(platform::Utf8ToCp874("ชื่อ"));
    other.SetAsString("x");
    params_.AddParam().SetName("Nothing");  // a NULL value
  }

  TSDBSQLParams params_;
};

// A marker finds its parameter in any case of letters but keeps the spelling of the text, so
// "name" and "NAME" stay different texts with the same value 5.
TEST_F(LexerParamsTest, NamedMarkersIgnoreCase) {
  TSDBLexer lexer("a=:name AND b=:NAME AND c=:" + platform::Utf8ToCp874("ชื่อ") +
                      " AND d=:nothing",
                  &params_);
  const TSQLCommand& command = lexer.GetCommand(0);
  std::vector<const TToken*> markers;
  for (const TToken& t : command.Tokens)
    if (t.TokenType == TT::tktParameter) markers.push_back(&t);
  // This has to stop the test when it fails, because the lines after it index the four markers.
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(markers[0]->Text, "name");
  EXPECT_EQ(markers[1]->Text, "NAME");
  EXPECT_EQ(markers[0]->ParamValue->GetAsInteger(), 5);
  EXPECT_EQ(markers[1]->ParamValue->GetAsInteger(), 5);
  EXPECT_EQ(markers[2]->ParamValue->GetAsString(), "x");
  // A NULL parameter still gives its token a value object, one that says it is null. A null
  // pointer means the token is no marker, which the loop below checks.
  EXPECT_TRUE(markers[3]->ParamValue->IsNull());
  for (const TToken& t : command.Tokens)
    if (t.TokenType != TT::tktParameter) {
      EXPECT_EQ(t.ParamValue, nullptr) << t.Text;
    }
}

// The count of "?" runs on across ";" and named markers do not advance it. The first "?" takes
// parameter 0 and is called Param1, ":name" between them takes nothing from the count, "?abc"
// takes parameter 1 and the last "?" parameter 2. The letters after "?" belong to the marker and
// are dropped: it starts at column 25 and the comma follows at 29.
TEST_F(LexerParamsTest, QuestionMarksCountOverTheWholeText) {
  TSDBLexer lexer("SELECT ? ;SELECT :name, ?abc, ?", &params_);
  EXPECT_EQ(Describe(lexer),
            "res:SELECT#179@1:1 par:Param1@1:8 | res:SELECT#179@1:11 par:name@1:18 com:,@1:23 "
            "par:Param2@1:25 com:,@1:29 par:Param3@1:31");
  const TSQLCommand& second = lexer.GetCommand(1);
  EXPECT_EQ(lexer.GetCommand(0).Tokens[1].ParamValue->GetAsInteger(), 5);  // parameter 0
  EXPECT_EQ(second.Tokens[3].ParamValue->GetAsString(), "x");             // parameter 1
  EXPECT_TRUE(second.Tokens[5].ParamValue->IsNull());                     // parameter 2
}

// The two kinds of marker fail differently: an unknown name raises the engine's error 30358 with
// the name as written, a "?" past the end raises EListError with the index. "Nam" also shows that
// the start of a name, here of "Name", is no match.
TEST_F(LexerParamsTest, MissingParameters) {
  EXPECT_EQ(testing::RaisedBy([&] { TSDBLexer lexer("a = :Nam", &params_); }).message,
            "Value for parameter 'Nam' not found - Native error: 30358");
  // Caught by hand because both the text and the index of the exception are checked. The list
  // holds three values, so the fourth "?", which stands in the second command, asks for index 3.
  try {
    TSDBLexer lexer("SELECT ?, ?, ?; SELECT ?", &params_);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    EXPECT_EQ(e.Index(), 3);
  }
  // For "?" no list and an empty list are the same: index 0 is already out of bounds.
  EXPECT_THROW(TSDBLexer("SELECT ?", nullptr), EListError);
  TSDBSQLParams empty;
  EXPECT_THROW(TSDBLexer("SELECT ?", &empty), EListError);
  EXPECT_EQ(testing::CodeOf([&] { TSDBLexer lexer("x = :a", &empty); }), 30358);
}

TEST_F(LexerParamsTest, TokensKeepTheirValuesWhenTheListChanges) {
  TToken kept;
  {
    // The inner block destroys this lexer before the copied token is read at the end of the test.
    // A token that only pointed into its lexer would dangle there.
    TSDBLexer gone("x = :name", &params_);
    kept = gone.GetCommand(0).Tokens[2];
  }
  // Both markers take parameter 0: ":name" by its name, and "?" because it is the first question
  // mark. They are the tokens at positions 1 and 3, with the comma at 2.
  TSDBLexer lexer("SELECT :name, ?", &params_);
  // The lexer was cut while the value was 5, so its tokens must go on giving 5 after this change
  // and after the list is emptied.
  params_.GetItem(0).SetAsInteger(99);
  TToken token;
  // No command is selected in a new lexer, and SetPosition works on the selected one, so this must
  // come first.
  lexer.NextCommand();
  ASSERT_TRUE(lexer.SetPosition(1, token));
  EXPECT_EQ(token.ParamValue->GetAsInteger(), 5);
  params_.Clear();
  ASSERT_TRUE(lexer.SetPosition(3, token));
  EXPECT_EQ(token.ParamValue->GetAsInteger(), 5);
  // A copied token keeps its value after its lexer is gone.
  EXPECT_EQ(kept.ParamValue->GetAsInteger(), 5);
}

// Each token with its parameter position and value ("~" NULL), commands by " | ".
std::string DescribeValues(const TSDBLexer& lexer) {
  // After the stream comes " / ", then each marker as position=type:value. The type is printed so
  // that an integer 5 and a text "5" do not pass as equal.
  std::string out = Describe(lexer) + " /";
  for (int32_t c = 0; c < lexer.GetCommandCount(); ++c)
    for (const TToken& t : lexer.GetCommand(c).Tokens) {
      if (t.TokenType != TT::tktParameter) {
        // Checked on the way, so each test using this helper also proves that ordinary tokens
        // carry no parameter position.
        EXPECT_EQ(t.ParamIndex, -1) << t.Text;
        continue;
      }
      out += " " + std::to_string(t.ParamIndex) + "=" +
             std::to_string(static_cast<int>(t.ParamValue->Type())) + ":" +
             (t.ParamValue->IsNull() ? "~" : t.ParamValue->GetAsString());
    }
  return out;
}

// CopyWithValues must give what a new cut of the same text with the current values gives. The copy
// is therefore compared with a fresh lexer and not with written-out tokens, and the original must
// stay as it was cut.
TEST_F(LexerParamsTest, ACopyWithNewValuesIsTheLexerOfTheSameTextAndList) {
  // The texts hide things that look like markers in comments, quotes and brackets. ":x" in the
  // second has no parameter, so cutting would raise if the comment were read.
  const std::string texts[] = {
      "SELECT ? ;SELECT :name, ?abc, ?",
      "select * from t where a = :NAME and b in (:nothing, :name) -- :x\n;; update t set c = ?",
      "x = :" + platform::Utf8ToCp874("ชื่อ") + " /* ? */ or 'a:b' = [c?d] or y = :Nothing",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The list is shared by the rounds, and the previous round left its new values and types in
    // it. Setting all three again makes each text start from 5, "x" and NULL.
    params_.GetItem(0).SetAsInteger(5);
    params_.GetItem(1).SetAsString("x");
    params_.GetItem(2).Clear();
    TSDBLexer first(text, &params_);
    // New values, of other types and nullness; the names stay.
    params_.GetItem(0).Clear();
    params_.GetItem(0).SetAsString("five");
    params_.GetItem(1).Clear(TSDBBaseFieldType::kString);
    params_.GetItem(2).SetAsDouble(2.5);
    const std::unique_ptr<TSDBLexer> copy = first.CopyWithValues(&params_);
    TSDBLexer fresh(text, &params_);
    EXPECT_EQ(copy->SQL(), text);
    EXPECT_EQ(DescribeValues(*copy), DescribeValues(fresh));
    // Guards the comparison above: if the new values did not show in the description, the copy
    // would match even when it had kept the old ones.
    EXPECT_NE(DescribeValues(first), DescribeValues(fresh));
    // The copy is a lexer of its own: read and rewritten, it leaves the original as it was.
    const std::string before = DescribeValues(first);
    EXPECT_EQ(copy->GetCommandIndex(), -1);
    ASSERT_TRUE(copy->NextCommand());
    TToken token;
    copy->GetNextToken(token);
    // Changes both the position and the token list of the copy. If the two lexers shared their
    // commands, the empty token would appear in the original as well.
    copy->CurrentCommand()->Tokens.insert(copy->CurrentCommand()->Tokens.begin(), TToken{});
    EXPECT_EQ(DescribeValues(first), before);
    EXPECT_EQ(first.GetCommandIndex(), -1);
    EXPECT_EQ(first.GetCommand(0).Position, 0);
  }
  // A list too short for a position raises as the lexer does.
  TSDBLexer lexer("SELECT :nothing", &params_);
  // The list does hold the name, but at place 0. The copy goes by the position found when the text
  // was cut, here 2, and does not look the name up again, so one entry is too few.
  TSDBSQLParams shorter;
  shorter.AddParam().SetName("Nothing");
  EXPECT_THROW(lexer.CopyWithValues(&shorter), EListError);
  // Without a list only the tokens are kept.
  const std::unique_ptr<TSDBLexer> bare = lexer.CopyWithValues(nullptr);
  EXPECT_EQ(Describe(*bare), Describe(lexer));
  // The place in the list survives without a list, which is what lets a stored lexer take values
  // later.
  EXPECT_EQ(bare->GetCommand(0).Tokens[1].ParamIndex, 2);
  EXPECT_EQ(bare->GetCommand(0).Tokens[1].ParamValue, nullptr);
}

// A text of its own for each call: nothing earlier in the process has stored it.
std::string UnstoredText(const std::string& body) {
  // The counter is never reset, so two calls in one process cannot give the same text. The number
  // goes into a "--" comment, which leaves the tokens unchanged as long as the body itself does
  // not end inside a quote or comment.
  static int next = 0;
  return body + " -- unstored " + std::to_string(++next);
}

TEST_F(LexerParamsTest, AStoredTextIsCutOnceForItsNamesAndServesAsACutOfItsOwn) {
  const std::string text = UnstoredText("select * from t where a = :name and b = ? or c = :nothing");
  // The count covers the whole process and earlier tests have raised it, so only differences are
  // compared.
  const uint64_t before = TSDBLexer::TextsCutInProcess();
  const std::shared_ptr<const TSDBLexer> stored = TSDBLexer::StoredTokens(text, params_);
  EXPECT_EQ(TSDBLexer::TextsCutInProcess(), before + 1);
  // Without values, each parameter at its place in the list.
  const std::unique_ptr<TSDBLexer> bare = TSDBLexer(text, &params_).CopyWithValues(nullptr);
  EXPECT_EQ(Describe(*stored), Describe(*bare));
  for (const TToken& t : stored->GetCommand(0).Tokens) EXPECT_EQ(t.ParamValue, nullptr) << t.Text;
  // Asked again, with other values of the same names: the same tokens, not cut again, and a
  // copy with the values is the lexer a cut of its own would make.
  params_.GetItem(0).Clear();
  params_.GetItem(0).SetAsString("five");
  params_.GetItem(2).SetAsDouble(2.5);
  // Read again because the lexer made directly for the comparison above was counted too, not only
  // those made through the store.
  const uint64_t cut = TSDBLexer::TextsCutInProcess();
  // The same pointer, not just equal tokens: the values of the list are no part of what the store
  // looks up, only the text and the names.
  EXPECT_EQ(TSDBLexer::StoredTokens(text, params_), stored);
  EXPECT_EQ(TSDBLexer::TextsCutInProcess(), cut);
  EXPECT_EQ(DescribeValues(*TSDBLexer::StoredTokens(text, params_)->CopyWithValues(&params_)),
            DescribeValues(TSDBLexer(text, &params_)));
  // The same names in another order, or another name, find other places: cut again.
  for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
           {"Nothing", "Name", platform::Utf8ToCp874("ชื่อ")},
           {"Name", "Other", "Nothing"}}) {
    // In the first list the names stand in another order, so ":name" moves from place 0 to 1 and
    // ":nothing" from 2 to 0. In the second each marker would find its old place, as only the
    // unused Thai name was replaced, yet the text is still cut again: the whole list of names
    // counts, not just the names the text uses.
    TSDBSQLParams other;
    for (const std::string& name : names) other.AddParam().SetName(name);
    // Taken inside the loop because the comparison at the end of each round cuts the text once
    // more.
    const uint64_t was = TSDBLexer::TextsCutInProcess();
    const std::unique_ptr<TSDBLexer> mine = TSDBLexer::StoredTokens(text, other)->CopyWithValues(&other);
    EXPECT_EQ(TSDBLexer::TextsCutInProcess(), was + 1);
    EXPECT_EQ(DescribeValues(*mine), DescribeValues(TSDBLexer(text, &other)));
  }
  // A text that does not cut is stored nowhere: it raises each time it is asked.
  const std::string wrong = UnstoredText("select :missing");
  // Asked twice, since a failure that had been stored could come back the second time as a lexer
  // without an error.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(testing::CodeOf([&] { TSDBLexer::StoredTokens(wrong, params_); }), 30358);
}

// Two texts are stored first, then many more. The one asked for again in between must still be
// there at the end, and the one left alone must be gone. Whether a text was kept shows only in the
// count of cuts, because the tokens are the same either way.
TEST(LexerTest, TheStoreOfCutTextsStaysBoundedAndKeepsTheRecentlyUsed) {
  TSDBSQLParams none;
  const std::string first = UnstoredText("select 1");
  const std::string used = UnstoredText("select 2");
  (void)TSDBLexer::StoredTokens(first, none);
  (void)TSDBLexer::StoredTokens(used, none);
  // Many more texts than the store keeps, the second asked for now and then.
  for (int i = 0; i < 2000; ++i) {
    (void)TSDBLexer::StoredTokens(UnstoredText("select x from t where y = " + std::to_string(i)), none);
    // Between two of these requests 64 other texts are stored, so the store must hold more than
    // that for the test to pass. Raising the interval or shrinking the store can break it without
    // any error in the order of eviction.
    if (i % 64 == 0) (void)TSDBLexer::StoredTokens(used, none);
  }
  uint64_t cut = TSDBLexer::TextsCutInProcess();
  (void)TSDBLexer::StoredTokens(used, none);
  EXPECT_EQ(TSDBLexer::TextsCutInProcess(), cut);
  (void)TSDBLexer::StoredTokens(first, none);
  // One more cut shows that the text had been dropped, so the store does not simply keep
  // everything.
  EXPECT_EQ(TSDBLexer::TextsCutInProcess(), cut + 1);
  // A text too large to keep is cut each time, and still serves.
  std::string large = "select 1 from t where x in (0";
  // Each value adds two characters, which makes the text about 400,000 characters long.
  for (int i = 1; i < 200000; ++i) large += "," + std::to_string(i % 10);
  large += ")";
  cut = TSDBLexer::TextsCutInProcess();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(TSDBLexer::StoredTokens(large, none)->GetCommand(0).TokenCount(),
              TSDBLexer(large, &none).GetCommand(0).TokenCount());
  // Two rounds with two cuts each: one by the store, which does not keep this text, and one by the
  // lexer made directly. A kept text would give 3.
  EXPECT_EQ(TSDBLexer::TextsCutInProcess(), cut + 4);
}

// Names need not be unique. A lookup ignores case and takes the first match, so "ALPHA" finds
// entry 0 although entry 1 is "alpha", and a name that is not there gives null instead of raising.
TEST(SqlParamsTest, ListOperations) {
  TSDBSQLParams params;
  EXPECT_EQ(params.GetCount(), 0);
  TSDBSQLParam& a = params.AddParam();
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.Name(), "");
  a.SetName("Alpha");
  params.AddParam().SetName("alpha");
  params.AddParam().SetName("Beta");
  EXPECT_EQ(params.GetCount(), 3);
  EXPECT_EQ(params.FindByName("ALPHA"), &params.GetItem(0));  // the first that matches
  EXPECT_EQ(params.FindByName("beta"), &params.GetItem(2));
  EXPECT_EQ(params.FindByName("gamma"), nullptr);
  EXPECT_EQ(params.FindByName(""), nullptr);
  // The nearest index outside on each side of the valid range 0 to 2.
  for (int32_t index : {-1, 3}) {
    try {
      params.GetItem(index);
      ADD_FAILURE() << index;
    } catch (const EListError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  params.Clear();
  EXPECT_EQ(params.GetCount(), 0);
}

// The first command has four tokens, SELECT, a, FROM and t, at positions 0 to 3. The test moves
// through them, runs past the end, sets positions directly and changes commands, so each step
// depends on the position the one before it left.
TEST(LexerTest, WalksCommandsAndTokens) {
  TSDBLexer lexer("SELECT a FROM t; DELETE", nullptr);
  TToken token;
  EXPECT_EQ(lexer.GetCommandIndex(), -1);
  EXPECT_FALSE(lexer.GetCurrentToken(token));  // no command selected yet
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.GetCommandIndex(), 0);
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, ReservedWordId("SELECT")));
  // Asking for kNotReservedWord means "is this a reserved word at all": true for SELECT, and false
  // further down for the plain word a.
  EXPECT_TRUE(IsReservedWord(token, kNotReservedWord));
  EXPECT_FALSE(IsReservedWord(token, ReservedWordId("FROM")));
  ASSERT_TRUE(lexer.LookAhead(token));
  EXPECT_EQ(token.Text, "a");
  // LookAhead read the token at position 1 without moving, so the GetNextToken that follows
  // returns the same token and only then moves.
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_FALSE(IsReservedWord(token, kNotReservedWord));
  ASSERT_TRUE(lexer.GetNextToken(token));
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "t");
  EXPECT_FALSE(lexer.LookAhead(token));
  EXPECT_EQ(token.TokenType, TT::tktNone);
  // Past the end: only the type changes, and the position still moves on.
  token = {};
  token.Text = "kept";
  token.LineNum = 7;
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.TokenType, TT::tktNone);
  EXPECT_EQ(token.Text, "kept");
  EXPECT_EQ(token.LineNum, 7);
  // Position 4 is one past the last token, and a further call moves to 5. A caller that steps back
  // after a failed read must therefore step back once for each read.
  EXPECT_EQ(lexer.GetPosition(), 4);
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetPosition(), 5);
  // Unlike reading on, setting a position accepts only the place of an existing token, 0 to 3
  // here. The end position 4 is refused.
  EXPECT_FALSE(lexer.SetPositionOnly(-1));
  EXPECT_TRUE(lexer.SetPositionOnly(3));
  EXPECT_FALSE(lexer.SetPositionOnly(4));
  ASSERT_TRUE(lexer.SetPosition(2, token));
  EXPECT_TRUE(IsReservedWord(token, ReservedWordId("FROM")));
  // The second command has its own position; a subquery goes back to where it began.
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, ReservedWordId("DELETE")));
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_EQ(lexer.GetCommandIndex(), 1);
  // Going back to a command does not rewind it: it still stands at 2, where SetPosition left it
  // before NextCommand.
  lexer.SetCommandIndex(0);
  EXPECT_EQ(lexer.GetPosition(), 2);
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, "FROM");
  EXPECT_THROW(lexer.SetCommandIndex(2), EListError);
  EXPECT_THROW(lexer.GetCommand(-1), EListError);
  // -1 is a valid choice and selects no command, as in a new lexer, so reading and positioning
  // fail with false. An index past the last command raises instead, and so does GetCommand(-1).
  lexer.SetCommandIndex(-1);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_FALSE(lexer.SetPositionOnly(0));
}

// A lexer can also be filled by hand: AddCommand appends a command and selects it, and AddToken
// appends to the selected one. Before the first AddCommand there is nothing to append to, and
// AddToken raises.
TEST(LexerTest, BuildsCommandsFromTokens) {
  TSDBSQLParams params;
  params.AddParam().SetAsInteger(42);
  TSDBLexer source("WHERE id = ?", &params);
  TSDBLexer built;
  EXPECT_EQ(built.GetCommandCount(), 0);
  EXPECT_FALSE(built.NextCommand());
  TToken star;
  star.TokenType = TT::tktString;
  star.Text = "*";
  EXPECT_THROW(built.AddToken(star), EListError);
  built.AddCommand();
  EXPECT_EQ(built.GetCommandIndex(), 0);
  TToken token;
  EXPECT_FALSE(built.GetCurrentToken(token));
  built.AddToken(star);
  EXPECT_EQ(built.GetPosition(), 0);
  for (const TToken& t : source.GetCommand(0).Tokens) built.AddToken(t);
  // AddToken moves the position to the token it added: the star is at 0, and the four tokens of
  // the source follow at 1 to 4.
  EXPECT_EQ(built.GetPosition(), 4);
  ASSERT_TRUE(built.GetCurrentToken(token));
  // The value came along with the copied token. This lexer was never given a parameter list.
  EXPECT_EQ(token.ParamValue->GetAsInteger(), 42);
  // Copied tokens keep the line and column of their source, and the star made by hand has 0:0, so
  // positions in a built command need not rise or be unique.
  EXPECT_EQ(Describe(built), "str:*@0:0 res:WHERE#224@1:1 str:id@1:7 str:=@1:10 par:Param1@1:12");
  // A statement may rewrite its own command in place.
  TSQLCommand* command = built.CurrentCommand();
  ASSERT_NE(command, nullptr);
  command->Tokens.insert(command->Tokens.begin(), star);
  EXPECT_EQ(built.GetCommand(0).TokenCount(), 6);
  built.AddCommand();
  EXPECT_EQ(built.GetCommandIndex(), 1);
  EXPECT_EQ(built.GetCommandCount(), 2);
}

TEST(ReservedWordsTest, Lookup) {
  // ReservedWordId is evaluated at compile time here, so a word inserted into or removed from the
  // table before one of these stops the build instead of shifting the ids unnoticed.
  static_assert(ReservedWordId("ACTION") == 1);
  static_assert(ReservedWordId("SELECT") == 179);
  static_assert(ReservedWordId("DAV") == 266);
  static_assert(ReservedWordId("SQRT") == 281);
  for (uint16_t id = 1; id < kReservedWordCount; ++id) {
    std::string lower(ReservedWords[id]);
    // The cast keeps std::tolower defined: a negative char other than EOF is not a valid argument.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindReservedWord(ReservedWords[id]), id);
    EXPECT_EQ(FindReservedWord(lower), id);
  }
  EXPECT_EQ(FindReservedWord("ABSOLUTE"), kNotReservedWord);
  // "abs" shares the id of DAV, so an id does not always lead back to the word that was written.
  // Code that needs the spelling must take the token's text.
  EXPECT_EQ(FindReservedWord("abs"), 266);
  EXPECT_EQ(FindReservedWord("SELECTS"), kNotReservedWord);
  EXPECT_EQ(FindReservedWord(""), kNotReservedWord);
  EXPECT_EQ(FindReservedWord(platform::Utf8ToCp874("ชื่อ")), kNotReservedWord);
}

// The id a search through the whole table gives: the word upper-cased (ASCII letters only)
// against entries 1 to 281 and "ABS".
uint16_t ReservedWordBySearch(std::string_view word) {
  // A plain linear search, kept simple so that it can judge the real lookup. Only a to z are
  // raised, by range and without the locale, so Thai bytes of code page 874 stay as they are and
  // cannot turn into a match.
  std::string upper(word);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (uint16_t id = 1; id < kReservedWordCount; ++id)
    if (ReservedWords[id] == upper) return id;
  return upper == "ABS" ? ReservedWordId("DAV") : kNotReservedWord;
}

// Every reserved word in any mix of cases, and words made of their pieces: the lookup finds
// exactly what a search through the table finds.
TEST(ReservedWordsTest, AnyCaseFindsTheWordNearWordsFindNothing) {
  // The fixed seed makes each run try the same words, so a failure can be repeated.
  std::mt19937 random(281);
  // Entry 0 is left out because the lookup does not find it. "ABS" is added by hand because it is
  // recognised beside the table's own entries.
  std::vector<std::string> words(ReservedWords.begin() + 1, ReservedWords.end());
  words.push_back("ABS");
  auto mixed = [&](std::string word) {
    for (char& c : word)
      if (c >= 'A' && c <= 'Z' && random() % 2 == 0) c = static_cast<char>(c - 'A' + 'a');
    return word;
  };
  const std::string thai = platform::Utf8ToCp874("ก");
  int found = 0;
  int checked = 0;
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    for (int n = 0; n < 4; ++n) {
      const std::string spelled = mixed(word);
      EXPECT_EQ(FindReservedWord(spelled), ReservedWordBySearch(word)) << spelled;
    }
    ++found;
    const std::string other = words[random() % words.size()];
    // Lengthened, shortened and joined words, Thai bytes at either end and one far too long. Some
    // may happen to be reserved words themselves, so the expected id comes from the search and is
    // not assumed to be "none".
    std::vector<std::string> near = {
        word + "S",     "X" + word,   word + "_",  "_" + word,  word.substr(0, word.size() - 1),
        word.substr(1), word + other, word + thai, thai + word, word + std::string(40, 'A')};
    for (size_t at = 0; at < word.size(); ++at) {
      std::string changed = word;
      // The next letter, with Z going round to A, puts a near miss at each place of the word, so a
      // lookup that compares only some of the characters is caught.
      changed[at] = static_cast<char>(changed[at] == 'Z' ? 'A' : changed[at] + 1);
      near.push_back(changed);
      changed[at] = '\xA1';
      near.push_back(changed);
    }
    for (const std::string& candidate : near) {
      const std::string spelled = mixed(candidate);
      EXPECT_EQ(FindReservedWord(spelled), ReservedWordBySearch(spelled)) << spelled;
      ++checked;
    }
  }
  // Entries 1 to 281 and "ABS" make 282, the size of the table with entry 0 counted.
  EXPECT_EQ(found, kReservedWordCount);
  EXPECT_GT(checked, 5000);
  // Entry 0 and the empty word are never found.
  EXPECT_EQ(FindReservedWord("absolute"), kNotReservedWord);
  // A view of length 0 over the letters of SELECT: the lookup must go by the length and not by the
  // characters behind the pointer.
  EXPECT_EQ(FindReservedWord(std::string_view("SELECT", 0)), kNotReservedWord);
}

// In a text, only a whole word is a reserved word, in whatever case it is written.
TEST(LexerTest, OnlyWholeWordsAreReserved) {
  // The rows put a reserved word inside a longer one, next to brackets and operators, and in
  // quotes. A dot before the word does not protect it: in "a.order" the second part is still
  // reserved, whereas brackets, backquotes and double quotes do make it a plain token.
  struct Case {
    const char* sql;
    const char* tokens;
  };
  const Case cases[] = {
      {"SeLeCt selected", "res:SeLeCt#179@1:1 str:selected@1:8"},
      {"fromage from_ xfrom", "str:fromage@1:1 str:from_@1:9 str:xfrom@1:15"},
      {"abs(Abs)", "res:abs#266@1:1 lp:(@1:4 res:Abs#266@1:5 rp:)@1:8"},
      {"end-exec", "res:end#73@1:1 str:-@1:4 res:exec#78@1:5"},
      {"[select] `from` \"where\"", "brk:select@1:1 str:from@1:10 quo:where@1:17"},
      {"absolute ABSOLUTELY", "str:absolute@1:1 str:ABSOLUTELY@1:10"},
      {"a.order,x=null",
       "str:a@1:1 dot:.@1:2 res:order#151@1:3 com:,@1:8 str:x@1:9 "
       "str:=@1:10 res:null#141@1:11"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.sql), c.tokens) << c.sql;
}

// A word runs up to white space, ";", a comment's start or a character that begins a token;
// quotes, brackets and characters above 127 inside it are text, and a comment inside it joins
// its two halves.  Columns count bytes.
TEST(LexerTest, WordsTakeEveryCharacterThatCannotEndThem) {
  const std::string thai = platform::Utf8ToCp874("ชื่อ");  // four bytes
  struct Case {
    std::string sql;
    std::string tokens;
  };
  const Case cases[] = {
      {"ab'c d", "str:ab'c@1:1 str:d@1:6"},
      {"x[1]y`z\"", "str:x[1]y`z\"@1:1"},
      {thai + "=1", "str:" + thai + "@1:1 str:=@1:5 int:1@1:6"},
      {"a\tb\r\nc", "str:a@1:1 str:b@1:3 str:c@2:1"},
      {"abc--x\ndef", "str:abcdef@1:1"},
      {"abc/*x\ny*/def g", "str:abcdef@1:1 str:g@2:8"},
      {"e1+2 e1-x", "str:e1@1:1 str:+@1:3 int:2@1:4 str:e1@1:6 str:-@1:8 str:x@1:9"},
      {"t.col;u?", "str:t@1:1 dot:.@1:2 str:col@1:3 | str:u@1:7 par:Param1@1:8"},
  };
  TSDBSQLParams params;
  params.AddParam().SetName("p");
  for (const Case& c : cases) EXPECT_EQ(Lex(c.sql, &params), c.tokens) << c.sql;
}

// Random texts without quotes, comments or markers: every character that is not white space
// or ";" lands in exactly one token, in order, and each token's line and column lead to its
// first character.
TEST(LexerTest, RandomTextsKeepEveryCharacterInPlace) {
  // Digits, both cases of E, dots and signs are there to form exponents and odd numbers. Quotes
  // and markers are left out because their tokens do not repeat the source character for
  // character, which the comparisons below rely on.
  const std::string alphabet = "ab1E5e.+-*/=<>|(),; \n\t\r_";
  std::mt19937 random(18);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  int lexed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    // Comment starts can still arise by chance from two neighbouring characters, and the text in a
    // comment would be missing from the tokens.
    if (text.find("--") != std::string::npos || text.find("/*") != std::string::npos) continue;
    // Line and column of every offset, as the lexer counts them.
    std::map<std::pair<int32_t, int32_t>, size_t> offset_at;
    int32_t line = 1, column = 1;
    for (size_t i = 0; i < text.size(); ++i) {
      // A carriage return takes no column, so the character after it has the same line and column
      // and overwrites its entry. In "a\rb" both "\r" and "b" are at 1:2 and the map ends with
      // "b", which is right because a token cannot start at white space.
      offset_at[{line, column}] = i;
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if (text[i] != '\r') {
        ++column;
      }
    }
    std::string kept;
    for (char c : text)
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != ';') kept += c;
    SCOPED_TRACE(text);
    std::string joined;
    try {
      TSDBLexer lexer(text, nullptr);
      for (int32_t c = 0; c < lexer.GetCommandCount(); ++c) {
        ASSERT_GT(lexer.GetCommand(c).TokenCount(), 0);
        for (const TToken& t : lexer.GetCommand(c).Tokens) {
          ASSERT_FALSE(t.Text.empty());
          const auto at = offset_at.find({t.LineNum, t.ColumnNum});
          ASSERT_NE(at, offset_at.end()) << Describe(t);
          // The recorded place must hold exactly the token's text, which ties the line and column
          // to the source and not just to some valid offset.
          ASSERT_EQ(text.compare(at->second, t.Text.size(), t.Text), 0) << Describe(t);
          if (t.TokenType == TT::tktInt) {
            ASSERT_EQ(t.Text.find_first_not_of("0123456789"), std::string::npos);
          }
          joined += t.Text;
        }
      }
      ++lexed;
    } catch (const ESDBException& e) {
      const int32_t code = e.NativeError();
      // Random text often has unmatched brackets or malformed or too large numbers, and these four
      // codes cover that. The codes for open strings and comments are not accepted, since no text
      // here can contain either. Such a text has no complete tokens to compare, so the round ends.
      ASSERT_TRUE(code == 30059 || code == 30060 || code == 30062 || code == 30068) << e.what();
      continue;
    }
    // Joined in order, the tokens must give back the text without white space and ";", so nothing
    // was lost, doubled or moved.
    ASSERT_EQ(joined, kept);
  }
  // Without a minimum the test would also pass if nearly every text raised and no tokens were ever
  // compared.
  EXPECT_GT(lexed, 1000);
}

}  // namespace
}  // namespace sdb
