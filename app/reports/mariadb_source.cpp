/*
 * Runs prepared statements on a MariaDB server and returns the rows as typed values. The first
 * Select connects, and each connection starts by checking the option file, so a bad file is
 * refused before the client library reads it. Select then binds the parameters, executes, stores
 * the whole result on the client, sizes its column buffers and copies row by row. The connection
 * is kept for later calls until Close. Failures leave as exceptions: EServerSettings for the file,
 * EServerError for the connection or a statement.
 */
#include "app/reports/mariadb_source.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>

#include "engine/platform/codepage.h"

namespace sdb::app {
namespace {

// The five values a connection needs, as the option file names them.
constexpr const char* kRequired[] = {"host", "port", "user", "password", "database"};

// Takes UTF-8, as the literals here are, and throws it in code page 874. It never returns, so the
// checks that call it need no else branch.
[[noreturn]] void RefuseSettings(const std::string& utf8_text) {
  throw EServerSettings(platform::Utf8ToCp874(utf8_text));
}

// Text of spaces only gives an empty string. The casts matter because isspace is undefined for
// negative char values, which Thai bytes can be.
std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// An option name as the library compares it: lower case, '-' and '_' alike.
std::string OptionName(std::string_view text) {
  std::string name = Trim(text);
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '-') c = '_';
  }
  return name;
}

// `group` has already been through OptionName, so a name listed here matches only if it is lower
// case with underscores.
bool GroupRead(const std::string& group) {
  return group == "client" || group == "client_server" || group == "client_mariadb" ||
         group == kServerOptionGroup;
}

// The values of the groups the library reads, by option name (later lines win, as there).
std::map<std::string, std::string> ReadOptions(std::ifstream& in) {
  std::map<std::string, std::string> values;
  std::string line, group;
  while (std::getline(in, line)) {
    const std::string text = Trim(line);
    // Besides blank lines and comments this skips lines starting with '!', the include directives
    // of option files, so the required values must stand in this file itself.
    if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '!') continue;
    if (text[0] == '[') {
      const size_t close = text.find(']');
      // Without a closing bracket the rest of the line is taken as the group's name.
      group =
          OptionName(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    // Lines before the first group header are skipped too, as `group` is still empty.
    if (!GroupRead(group)) continue;
    const size_t eq = text.find('=');
    // An option without '=' is kept with an empty value, which the check of required names counts
    // as missing.
    std::string value = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 1));
    // One matching pair of quotes is removed after trimming, so spaces inside the quotes survive.
    // The size test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values[OptionName(text.substr(0, eq))] = value;
  }
  return values;
}

// Statement errors are kept on the statement handle, connection errors on the connection; `stmt`
// is null when no statement could be made.
[[noreturn]] void RaiseServerError(MYSQL* mysql, MYSQL_STMT* stmt) {
  const char* text = stmt != nullptr ? mysql_stmt_error(stmt) : mysql_error(mysql);
  throw EServerError(text != nullptr && *text != '\0' ? text : "server error");
}

// This deleter and the next let every throw in Select release its handles.
struct StmtCloser {
  void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
struct ResultFreer {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

enum class ColumnKind { kText, kWhole, kNumber };

// Decides how Select fetches a column: whole numbers as 64-bit integers, decimals as double, and
// the rest, dates included, as text converted by the client library.
ColumnKind KindOf(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return ColumnKind::kWhole;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return ColumnKind::kNumber;
    default:
      return ColumnKind::kText;
  }
}

// A failed connection said in the program's words: the library's own text names the user and
// the host, which stay out of messages.
std::string ConnectionRefusal(unsigned int code) {
  std::string text;
  switch (code) {
    case ER_ACCESS_DENIED_ERROR:
      text = "เซิร์ฟเวอร์ไม่ยอมรับชื่อผู้ใช้หรือรหัสผ่านในแฟ้มค่าการเชื่อมต่อ";
      break;
    case ER_DBACCESS_DENIED_ERROR:
    case ER_BAD_DB_ERROR:
      text = "ไม่พบฐานข้อมูลในแฟ้มค่าการเชื่อมต่อ หรือผู้ใช้ไม่มีสิทธิ์ใช้";
      break;
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
      text = "ติดต่อเซิร์ฟเวอร์ตามแฟ้มค่าการเชื่อมต่อไม่ได้";
      break;
    default:
      text = "เชื่อมต่อเซิร์ฟเวอร์ไม่ได้";
      break;
  }
  // The error number is kept as the one detail from the library, for example "(1045)" for a
  // refused login.
  return platform::Utf8ToCp874(text + " (" + std::to_string(code) + ")");
}

}  // namespace

// Throws on the first test that fails, in this order: a regular file, permissions, readable,
// required values, port. Mode 0600 passes, 0640 is refused. stat follows symbolic links, so the
// target's type and mode count.
void CheckServerOptionFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    RefuseSettings("ไม่พบแฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์ " + path);
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    RefuseSettings("แฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์ " + path + " ต้องอ่านและเขียนได้เฉพาะเจ้าของแฟ้ม (chmod 600)");
  std::ifstream in(path);
  if (!in) RefuseSettings("อ่านแฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์ " + path + " ไม่ได้");
  const std::map<std::string, std::string> values = ReadOptions(in);
  // Missing names are collected so that one message lists them all, such as "host, port".
  std::string missing;
  for (const char* name : kRequired) {
    const auto it = values.find(name);
    if (it == values.end() || it->second.empty())
      missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  if (!missing.empty())
    RefuseSettings("แฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์ " + path + " ไม่มีค่า " + missing + " ใน [" +
                   kServerOptionGroup + "]");
  const std::string& port = values.at("port");
  // The order matters: stoi throws on text without digits and on overflow, so digits and length
  // are tested first. "70000" passes those two and is refused by the range. An empty port was
  // refused above.
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535)
    RefuseSettings("แฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์ " + path + ": port ต้องเป็นตัวเลข 1-65535");
}

TMariaDbSource::TMariaDbSource(std::string option_file) : option_file_(std::move(option_file)) {}

TMariaDbSource::~TMariaDbSource() { Close(); }

void TMariaDbSource::Close() {
  if (mysql_ != nullptr) mysql_close(mysql_);
  // Makes a second Close harmless and lets the next Select connect again, reading the option file
  // anew.
  mysql_ = nullptr;
}

// Expects `mysql_` to be null, which Select ensures. The handle stays local until the connection
// is complete, so a failure leaves `mysql_` null and the next Select tries again.
void TMariaDbSource::Connect() {
  CheckServerOptionFile(option_file_);
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) throw EServerError("out of memory");
  mysql_options(mysql, MYSQL_READ_DEFAULT_FILE, option_file_.c_str());
  mysql_options(mysql, MYSQL_READ_DEFAULT_GROUP, kServerOptionGroup);
  // TIS-620 is the single-byte Thai set that code page 874 extends, so Select passes text through
  // without converting it.
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "tis620");
  const unsigned int timeout = 10;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // Host, port, user, password and database all come from the option file.
  if (mysql_real_connect(mysql, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0) == nullptr ||
      mysql_set_character_set(mysql, "tis620") != 0) {
    // Read before mysql_close, which frees the handle holding the code.
    const unsigned int code = mysql_errno(mysql);
    mysql_close(mysql);
    throw EServerError(ConnectionRefusal(code));
  }
  mysql_ = mysql;
}

TServerResult TMariaDbSource::Select(const TServerStatement& statement) {
  if (mysql_ == nullptr) Connect();
  std::unique_ptr<MYSQL_STMT, StmtCloser> stmt(mysql_stmt_init(mysql_));
  if (!stmt) RaiseServerError(mysql_, nullptr);
  if (mysql_stmt_prepare(stmt.get(), statement.Sql.data(), statement.Sql.size()) != 0)
    RaiseServerError(mysql_, stmt.get());
  // The library reads one bind entry per placeholder, so a shorter list would make it read past
  // the end of `params`.
  if (mysql_stmt_param_count(stmt.get()) != statement.Params.size())
    throw EServerError("the statement's placeholders and values differ in number");

  // The values, each bound by its own type.
  const size_t param_count = statement.Params.size();
  // The binds hold pointers into these vectors, which therefore get their full size here and must
  // not grow before the statement has run.
  std::vector<MYSQL_BIND> params(param_count);
  std::vector<unsigned long> param_lengths(param_count);
  std::vector<int64_t> wholes(param_count);
  std::vector<double> numbers(param_count);
  for (size_t i = 0; i < param_count; ++i) {
    MYSQL_BIND& bind = params[i] = MYSQL_BIND{};
    const TServerValue& value = statement.Params[i];
    if (const auto* text = std::get_if<std::string>(&value)) {
      bind.buffer_type = MYSQL_TYPE_STRING;
      // The text is not copied, so `statement` must stay unchanged until execution ends. The cast
      // only satisfies the library's type; parameters are only read.
      bind.buffer = const_cast<char*>(text->data());
      bind.buffer_length = param_lengths[i] = text->size();
      bind.length = &param_lengths[i];
    } else if (const auto* whole = std::get_if<int64_t>(&value)) {
      wholes[i] = *whole;
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = &wholes[i];
    } else if (const auto* number = std::get_if<double>(&value)) {
      numbers[i] = *number;
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = &numbers[i];
    } else {
      // A value holding none of the three types is sent as SQL NULL.
      bind.buffer_type = MYSQL_TYPE_NULL;
    }
  }
  if (param_count > 0 && mysql_stmt_bind_param(stmt.get(), params.data()) != 0)
    RaiseServerError(mysql_, stmt.get());
  // Makes mysql_stmt_store_result work out each column's longest value; it has to be set before
  // that call, as the text buffers are sized from `max_length`.
  my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  if (mysql_stmt_execute(stmt.get()) != 0) RaiseServerError(mysql_, stmt.get());

  TServerResult result;
  std::unique_ptr<MYSQL_RES, ResultFreer> meta(mysql_stmt_result_metadata(stmt.get()));
  if (!meta) return result;  // no result set
  // Brings all rows to the client, so memory grows with the result.
  if (mysql_stmt_store_result(stmt.get()) != 0) RaiseServerError(mysql_, stmt.get());
  const unsigned int column_count = mysql_num_fields(meta.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());

  // One buffer per column, as long as its longest value.
  std::vector<MYSQL_BIND> columns(column_count);
  std::vector<ColumnKind> kinds(column_count);
  std::vector<std::vector<char>> texts(column_count);
  std::vector<int64_t> whole_values(column_count);
  std::vector<double> number_values(column_count);
  std::vector<unsigned long> lengths(column_count);
  std::vector<my_bool> nulls(column_count);
  for (unsigned int i = 0; i < column_count; ++i) {
    result.Columns.emplace_back(fields[i].name, fields[i].name_length);
    MYSQL_BIND& bind = columns[i] = MYSQL_BIND{};
    kinds[i] = KindOf(fields[i].type);
    bind.is_null = &nulls[i];
    bind.length = &lengths[i];
    switch (kinds[i]) {
      case ColumnKind::kWhole:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &whole_values[i];
        break;
      case ColumnKind::kNumber:
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &number_values[i];
        break;
      case ColumnKind::kText:
        // A longest value of 12 bytes gets 13; the extra byte also gives a column of empty or NULL
        // values a buffer.
        texts[i].resize(fields[i].max_length + 1);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = texts[i].data();
        bind.buffer_length = texts[i].size();
        break;
    }
  }
  if (column_count > 0 && mysql_stmt_bind_result(stmt.get(), columns.data()) != 0)
    RaiseServerError(mysql_, stmt.get());
  for (;;) {
    const int status = mysql_stmt_fetch(stmt.get());
    if (status == MYSQL_NO_DATA) break;
    // Status 1 is an error; any other status, including MYSQL_DATA_TRUNCATED, keeps the row.
    if (status == 1) RaiseServerError(mysql_, stmt.get());
    std::vector<TServerValue>& row = result.Rows.emplace_back(column_count);
    for (unsigned int i = 0; i < column_count; ++i) {
      // A NULL leaves the value as the new row default-constructed it; the buffer may still hold
      // an earlier row's data.
      if (nulls[i]) continue;
      switch (kinds[i]) {
        case ColumnKind::kWhole:
          row[i] = whole_values[i];
          break;
        case ColumnKind::kNumber:
          row[i] = number_values[i];
          break;
        case ColumnKind::kText:
          // Copies by length, so embedded zero bytes survive; the minimum keeps the copy inside
          // the buffer, since `lengths` holds the value's full length even when it was cut.
          row[i] = std::string(texts[i].data(), std::min<size_t>(lengths[i], texts[i].size()));
          break;
      }
    }
  }
  return result;
}

}  // namespace sdb::app
