// The parameters of one SQL text: named typed values that the query component fills before
// each execution and the lexer copies into the parameter tokens.
//
// A parameter is referred to in SQL text by ":" and its name, found ignoring case, or by "?",
// which takes the parameters by position.  Values are never pasted into SQL text: each
// parameter token carries its own copy of the value (lexer.h).
//
// Thread safety: a list belongs to one query and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/sdb_variant.h"

namespace sdb {

// A typed value with a name.
class TSDBSQLParam : public TSDBVariant {
 public:
  TSDBSQLParam() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

// Owns its parameters; destroying or clearing the list frees them.
class TSDBSQLParams {
 public:
  TSDBSQLParams() = default;
  TSDBSQLParams(const TSDBSQLParams&) = delete;
  TSDBSQLParams& operator=(const TSDBSQLParams&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // The parameter at a 0-based position; EListError (platform_error.h) outside the list.
  TSDBSQLParam& GetItem(int32_t index) const;
  // Appends a null, untyped parameter with an empty name and returns it (owned by the list);
  // the caller sets its name and value.
  TSDBSQLParam& AddParam();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals `name` when both are upper-cased the engine
  // locale's way (platform::UpperCaseA); none when no name matches.
  TSDBSQLParam* FindByName(std::string_view name) const;
  // The 0-based position of the parameter FindByName finds; -1 when none.
  int32_t IndexByName(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TSDBSQLParam>> items_;
};

}  // namespace sdb
