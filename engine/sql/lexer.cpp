#include "engine/sql/lexer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <list>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/platform/mutex.h"
#include "engine/sql/sql_params.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using TT = TTokenType;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Every reserved word begins with one: operators and other words are not looked up.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNumber(TT type) { return type == TT::tktInt || type == TT::tktFloat; }

struct Place {
  int32_t line = 0;
  int32_t column = 0;
};

// The power of ten of the first non-zero digit of a number text ("123" 2, "0.05" -2,
// "1.5e3" 3); none when every digit is zero or the text is no plain number.
std::optional<int64_t> DecimalOrder(std::string_view text) {
  int64_t digits_before_point = 0;
  int64_t first_nonzero = -1;  // index among all digits
  int64_t digit_index = 0;
  bool after_point = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      if (c != '0' && first_nonzero < 0) first_nonzero = digit_index;
      ++digit_index;
      if (!after_point) ++digits_before_point;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  if (first_nonzero < 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  } else if (i != text.size()) {
    return std::nullopt;
  }
  return digits_before_point - 1 - first_nonzero + exponent;
}

// True when a number text that is a valid integer or float lies outside what the engine's
// numbers hold: integers above the largest LARGEINT, floats whose magnitude a double cannot
// reach.  Texts that are no valid number (such as "1.2.3") are left to the parser's conversion;
// floats too small for a double become 0 there, as they always have.
bool OutOfRange(TT type, std::string_view text) {
  if (type == TT::tktInt) {
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc::result_out_of_range;
  }
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc::result_out_of_range) return false;
  // Out of range also covers underflow; only values of 1 and above can overflow.
  const std::optional<int64_t> order = DecimalOrder(text);
  return order.has_value() && *order >= 0;
}

// A token's own copy of the parameter at `index`.
std::shared_ptr<const TSDBVariant> CopyOfValue(const TSDBSQLParams& params, int32_t index) {
  auto copy = std::make_shared<TSDBVariant>();
  copy->Assign(params.GetItem(index), true);
  return copy;
}

// The characters at which an open word may end: white space, ";", the first characters of
// comments and every character that begins a token after a word.
constexpr std::array<bool, 256> kMayEndWord = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(" \t\r\n;><=(),/*:?|.+-"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

class Tokenizer {
 public:
  Tokenizer(std::string_view text, const TSDBSQLParams* params,
            std::vector<TSQLCommand>& commands)
      : text_(text), params_(params), commands_(commands) {}

  void Run() {
    while (pos_ < text_.size()) {
      if (token_open_ && token_.TokenType == TT::tktString && TakeWordRun()) continue;
      const char c = text_[pos_];
      if (c == ';') {
        EndCommand();
        Advance();
        continue;
      }
      if (c == '-' && Next() == '-') {
        SkipLineComment();
        continue;
      }
      if (c == '/' && Next() == '*') {
        SkipBlockComment();
        continue;
      }
      if (IsWhiteSpace(c)) {
        CloseToken();
      } else {
        if (token_open_ && BeginsToken(c)) CloseToken();
        if (token_open_) {
          Append(c);
        } else {
          OpenToken(c);
          continue;  // OpenToken moves past what it takes
        }
      }
      Advance();
    }
    EndCommand();
    // A comment left open after the last command (or in a text without one) hides text all
    // the same.
    if (comment_open_) RaiseUnterminatedComment();
  }

 private:
  char Next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

  // Moves past the character at pos_, counting lines and columns.
  void Advance() {
    const char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (c != '\r') {
      ++column_;
    }
    previous_ = c;
  }
  // Moves past a character of a comment: the previous character stays.
  void AdvanceInComment() {
    const char keep = previous_;
    Advance();
    previous_ = keep;
  }

  void SkipLineComment() {
    while (pos_ < text_.size() && text_[pos_] != '\n') AdvanceInComment();
    if (pos_ < text_.size()) AdvanceInComment();  // the line feed
  }

  void SkipBlockComment() {
    const Place start{line_, column_};
    AdvanceInComment();
    AdvanceInComment();
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && Next() == '/') {
        AdvanceInComment();
        AdvanceInComment();
        return;
      }
      AdvanceInComment();
    }
    comment_open_ = true;
    comment_start_ = start;
  }

  // An open word takes the characters up to the next one that may end it at once: the same
  // as taking them one by one, as none of them is white space, a line feed, ";", the start of
  // a comment or a character that begins a token after a word.  False when there is none.
  bool TakeWordRun() {
    size_t end = pos_;
    while (end < text_.size() && !kMayEndWord[static_cast<unsigned char>(text_[end])]) ++end;
    if (end == pos_) return false;
    token_.Text.append(text_.data() + pos_, end - pos_);
    column_ += static_cast<int32_t>(end - pos_);
    previous_ = text_[end - 1];
    pos_ = end;
    return true;
  }

  // Whether `c` closes the open token and begins another.
  bool BeginsToken(char c) const {
    switch (c) {
      case '>': case '<': case '=': case '(': case ')': case ',': case '/': case '*':
      case ':': case '?': case '|':
        return true;
      default:
        break;
    }
    const TT type = token_.TokenType;
    if (c == '.' && !IsNumber(type)) return true;
    if ((c == '+' || c == '-') && type == TT::tktString) return true;
    if ((c == '+' || c == '-') && IsNumber(type) && previous_ != 'E' && previous_ != 'e')
      return true;
    if (type == TT::tktDot && !IsDigit(c)) return true;
    return false;
  }

  void Append(char c) {
    if (token_.TokenType == TT::tktDot && IsDigit(c)) token_.TokenType = TT::tktInt;
    if (IsNumber(token_.TokenType) && !IsDigit(c) && c != '.' && c != 'E' && c != 'e' &&
        c != '+' && c != '-')
      SdbRaiseFmt(Err::kLexInvalidNumericSymbol,
                  "Invalid numeric symbol '%s' at line %d, column %d", {c, line_, column_});
    token_.Text += c;
  }

  // Opens a token at the character at pos_ and moves past what it takes.
  void OpenToken(char c) {
    if (!command_open_) {
      commands_.emplace_back();
      command_open_ = true;
      depth_ = 0;
      // Room at once for a token every four characters up to the next ";" (a text runs a few
      // more characters a token), instead of growing the list token by token.
      const size_t end = std::min(text_.find(';', pos_), text_.size());
      commands_.back().Tokens.reserve((end - pos_) / 4 + 1);
    }
    token_ = TToken{};
    token_.Text.assign(1, c);
    token_.LineNum = line_;
    token_.ColumnNum = column_;
    token_open_ = true;
    quoted_name_ = false;
    switch (c) {
      case '\'':
      case '"':
        ReadQuoted(TT::tktQuotedString, c);
        return;
      case '[':
        ReadQuoted(TT::tktBracketedString, ']');
        return;
      case '`':
        ReadQuoted(TT::tktString, '`');
        return;
      case '(':
        token_.TokenType = TT::tktLeftParenthesis;
        ++depth_;
        last_left_ = {line_, column_};
        break;
      case ')':
        token_.TokenType = TT::tktRightParenthesis;
        --depth_;
        last_right_ = {line_, column_};
        break;
      case ',':
        token_.TokenType = TT::tktComma;
        break;
      case '.':
        token_.TokenType = TT::tktDot;
        Advance();
        return;  // stays open: digits after it make a number
      default:
        token_.TokenType = IsDigit(c) ? TT::tktInt : TT::tktString;
        break;
    }
    const char next = Next();
    bool close = token_.TokenType != TT::tktString && token_.TokenType != TT::tktInt;
    bool pair = false;
    switch (c) {
      case '+': case '-': case '*': case '/': case '=':
        close = true;
        break;
      case '|':
        close = true;
        pair = next == '|';
        break;
      case '<':
        close = true;
        pair = next == '=' || next == '>';
        break;
      case '>':
        close = true;
        pair = next == '=';
        break;
      default:
        break;
    }
    Advance();
    if (pair) {
      token_.Text += next;
      Advance();
    }
    if (close) CloseToken();
  }

  // Reads a quoted token up to its closing quote; pos_ stands on the opening one.
  void ReadQuoted(TT type, char closing) {
    token_.TokenType = type;
    token_.Text.clear();
    quoted_name_ = type != TT::tktQuotedString;
    const bool backquoted = closing == '`';
    const Place start{line_, column_};
    Advance();
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (backquoted && c == '\\') {
        Advance();
        if (pos_ == text_.size()) break;
        c = text_[pos_];
        if (c != closing) {
          token_.Text += c;
          Advance();
          continue;
        }
      }
      if (c == closing) {
        if (Next() == closing) {
          token_.Text += closing;
          Advance();
          Advance();
          continue;
        }
        Advance();
        CloseToken();
        return;
      }
      token_.Text += c;
      Advance();
    }
    // The text ended inside the quotes: the token stands as read; the command's end reports it.
    quote_open_ = true;
    quote_start_ = start;
  }

  void CloseToken() {
    if (!token_open_) return;
    token_open_ = false;
    TToken& t = token_;
    if (IsNumber(t.TokenType)) {
      if (t.Text.find_first_of(".Ee") != std::string::npos) t.TokenType = TT::tktFloat;
      if (OutOfRange(t.TokenType, t.Text))
        SdbRaiseFmt(Err::kLexNumberOutOfRange,
                    "Numeric value '%s' out of range at line %d, column %d",
                    {t.Text, t.LineNum, t.ColumnNum});
    } else if (t.TokenType == TT::tktString && !quoted_name_) {
      if (t.Text[0] == ':' || t.Text[0] == '?')
        ResolveParameter(t);
      else if (IsAsciiLetter(t.Text[0]) &&
               (t.ReservedWord = FindReservedWord(t.Text)) != kNotReservedWord)
        t.TokenType = TT::tktReservedWord;
    }
    commands_.back().Tokens.push_back(std::move(t));
  }

  void ResolveParameter(TToken& t) {
    int32_t index = -1;
    if (t.Text[0] == ':') {
      t.Text.erase(0, 1);
      index = params_ != nullptr ? params_->IndexByName(t.Text) : -1;
      if (index < 0)
        SdbRaiseFmt(Err::kLexParameterNotFound, "Value for parameter '%s' not found", {t.Text});
    } else {
      index = question_marks_++;
      if (params_ == nullptr) throw EListError(index);
      params_->GetItem(index);  // EListError past the end of the list
      t.Text = "Param" + std::to_string(index + 1);
    }
    t.TokenType = TT::tktParameter;
    t.ParamIndex = index;
    t.ParamValue = CopyOfValue(*params_, index);
  }

  void EndCommand() {
    CloseToken();
    if (!command_open_) return;
    command_open_ = false;
    if (depth_ > 0)
      SdbRaiseFmt(Err::kLexMissingRightParenthesis, "Missing symbol ')' at line %d, column %d",
                  {last_left_.line, last_left_.column});
    if (depth_ < 0)
      SdbRaiseFmt(Err::kLexUnexpectedRightParenthesis,
                  "Unexpected symbol ')' found at line %d, column %d",
                  {last_right_.line, last_right_.column});
    previous_ = ' ';
    if (quote_open_)
      SdbRaiseFmt(Err::kLexUnterminatedString, "Unterminated string at line %d, column %d",
                  {quote_start_.line, quote_start_.column});
    if (comment_open_) RaiseUnterminatedComment();
  }

  [[noreturn]] void RaiseUnterminatedComment() {
    SdbRaiseFmt(Err::kLexUnterminatedComment, "Unterminated comment at line %d, column %d",
                {comment_start_.line, comment_start_.column});
  }

  std::string_view text_;
  const TSDBSQLParams* params_;
  std::vector<TSQLCommand>& commands_;

  size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
  char previous_ = ' ';
  int32_t question_marks_ = 0;  // "?" markers of the whole text so far

  bool command_open_ = false;
  int32_t depth_ = 0;  // parentheses of the open command
  Place last_left_;
  Place last_right_;

  bool token_open_ = false;
  bool quoted_name_ = false;  // the open token is a name in brackets or backquotes
  TToken token_;

  bool quote_open_ = false;
  Place quote_start_;
  bool comment_open_ = false;
  Place comment_start_;
};

}  // namespace

bool IsReservedWord(const TToken& token, uint16_t id) {
  return token.TokenType == TT::tktReservedWord &&
         (id == kNotReservedWord || token.ReservedWord == id);
}

bool IsPlainName(const TToken& token) {
  if (token.TokenType != TT::tktString || token.Text.empty()) return false;
  const auto first = static_cast<unsigned char>(token.Text[0]);
  return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_' ||
         first >= 0x80;
}

namespace {

std::atomic<uint64_t> g_texts_cut{0};

// The texts of the process cut before, by text and parameter names, the most recently used
// first.  A window's statements are a few dozen texts; the bounds only keep a program that
// makes texts of its own (values written into them) from growing without end.
class TokenStore {
 public:
  static TokenStore& Instance() {
    // Never destroyed: a statement run while the process ends may still ask it.
    static TokenStore* store = new TokenStore;
    return *store;
  }

  static std::string KeyOf(const std::string& sql, const TSDBSQLParams& params) {
    // Each part led by its length: no text and list of names can read as another's.
    std::string key = std::to_string(sql.size()) + ':' + sql;
    for (int32_t i = 0; i < params.GetCount(); ++i) {
      const std::string& name = params.GetItem(i).Name();
      key += std::to_string(name.size()) + ':' + name;
    }
    return key;
  }

  std::shared_ptr<const TSDBLexer> Find(const std::string& key) {
    platform::MutexLock lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->tokens;
  }

  void Keep(std::string key, std::shared_ptr<const TSDBLexer> tokens) {
    // A token costs its text and about as much again around it: four bytes of store a byte
    // of text is a generous guess.
    const size_t cost = key.size() * 4 + 256;
    if (cost > kMaxBytes / 16) return;
    platform::MutexLock lock(mutex_);
    if (index_.count(key) != 0) return;  // another thread stored it meanwhile
    order_.push_front(Entry{std::move(key), std::move(tokens), cost});
    index_.emplace(order_.front().key, order_.begin());
    bytes_ += cost;
    while (order_.size() > kMaxTexts || bytes_ > kMaxBytes) {
      bytes_ -= order_.back().cost;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kMaxTexts = 512;
  static constexpr size_t kMaxBytes = size_t{8} << 20;

  struct Entry {
    std::string key;
    std::shared_ptr<const TSDBLexer> tokens;
    size_t cost = 0;
  };
  platform::Mutex mutex_;
  std::list<Entry> order_ GUARDED_BY(mutex_);
  // Keys view the entries' own keys, which a list never moves.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_ GUARDED_BY(mutex_);
  size_t bytes_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

TSDBLexer::TSDBLexer(std::string sql, const TSDBSQLParams* params) : sql_(std::move(sql)) {
  g_texts_cut.fetch_add(1, std::memory_order_relaxed);
  Tokenizer(sql_, params, commands_).Run();
}

uint64_t TSDBLexer::TextsCutInProcess() { return g_texts_cut.load(std::memory_order_relaxed); }

std::shared_ptr<const TSDBLexer> TSDBLexer::StoredTokens(const std::string& sql,
                                                         const TSDBSQLParams& params) {
  TokenStore& store = TokenStore::Instance();
  std::string key = TokenStore::KeyOf(sql, params);
  if (std::shared_ptr<const TSDBLexer> found = store.Find(key)) return found;
  auto cut = std::make_shared<TSDBLexer>(sql, &params);
  // Kept without values, which each execution takes anew: a large value is not held in the
  // store.
  for (TSQLCommand& command : cut->commands_)
    for (TToken& token : command.Tokens) token.ParamValue.reset();
  store.Keep(std::move(key), cut);
  return cut;
}

std::unique_ptr<TSDBLexer> TSDBLexer::CopyWithValues(const TSDBSQLParams* params) const {
  auto copy = std::make_unique<TSDBLexer>();
  copy->sql_ = sql_;
  copy->commands_ = commands_;
  for (TSQLCommand& command : copy->commands_) {
    command.Position = 0;
    for (TToken& token : command.Tokens) {
      if (token.ParamIndex < 0) continue;
      if (params != nullptr)
        token.ParamValue = CopyOfValue(*params, token.ParamIndex);
      else
        token.ParamValue.reset();
    }
  }
  return copy;
}

const TSQLCommand& TSDBLexer::GetCommand(int32_t index) const {
  if (index < 0 || index >= GetCommandCount()) throw EListError(index);
  return commands_[static_cast<size_t>(index)];
}

bool TSDBLexer::NextCommand() {
  if (current_ + 1 >= GetCommandCount()) return false;
  ++current_;
  return true;
}

void TSDBLexer::SetCommandIndex(int32_t index) {
  if (index < -1 || index >= GetCommandCount()) throw EListError(index);
  current_ = index;
}

TSQLCommand* TSDBLexer::CurrentCommand() {
  return current_ >= 0 ? &commands_[static_cast<size_t>(current_)] : nullptr;
}

const TToken* TSDBLexer::TokenAt(int32_t position) const {
  if (current_ < 0) return nullptr;
  const TSQLCommand& command = commands_[static_cast<size_t>(current_)];
  if (position < 0 || position >= command.TokenCount()) return nullptr;
  return &command.Tokens[static_cast<size_t>(position)];
}

bool TSDBLexer::GetCurrentToken(TToken& token) const {
  const TToken* found = TokenAt(GetPosition());
  if (found == nullptr) {
    token.TokenType = TT::tktNone;
    return false;
  }
  token = *found;
  return true;
}

bool TSDBLexer::GetNextToken(TToken& token) {
  MoveNext();
  return GetCurrentToken(token);
}

void TSDBLexer::MoveNext() {
  TSQLCommand* command = CurrentCommand();
  if (command != nullptr && command->Position < std::numeric_limits<int32_t>::max())
    ++command->Position;
}

bool TSDBLexer::LookAhead(TToken& token) const {
  const int32_t position = GetPosition();
  const TToken* found =
      position < std::numeric_limits<int32_t>::max() ? TokenAt(position + 1) : nullptr;
  if (found == nullptr) {
    token.TokenType = TT::tktNone;
    return false;
  }
  token = *found;
  return true;
}

int32_t TSDBLexer::GetPosition() const {
  return current_ >= 0 ? commands_[static_cast<size_t>(current_)].Position : 0;
}

bool TSDBLexer::SetPosition(int32_t position, TToken& token) {
  SetPositionOnly(position);
  return GetCurrentToken(token);
}

bool TSDBLexer::SetPositionOnly(int32_t position) {
  TSQLCommand* command = CurrentCommand();
  if (command == nullptr) return false;
  command->Position = position;
  return TokenAt(position) != nullptr;
}

void TSDBLexer::AddCommand() {
  commands_.emplace_back();
  current_ = GetCommandCount() - 1;
}

void TSDBLexer::AddToken(const TToken& token) {
  TSQLCommand* command = CurrentCommand();
  if (command == nullptr) throw EListError(current_);
  command->Tokens.push_back(token);
  command->Position = command->TokenCount() - 1;
}

void TSDBLexer::EnterNesting(const TToken& token) {
  if (nesting_depth_ >= kMaxNestingDepth)
    SdbRaiseFmt(Err::kNestingTooDeep, "Expression nested too deeply at '%s', line %d, column %d",
                {token.Text, token.LineNum, token.ColumnNum});
  ++nesting_depth_;
}

}  // namespace sdb
