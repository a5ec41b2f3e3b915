// Labels: tablecomp
// The table's SQL export settings: defaults, copying from another settings object, and the
// framework's assignment error for anything else.
#include "engine/access/export_to_sql_options.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/storage/core/platform_error.h"

namespace sdb {
namespace {

// Overrides only the class name, so Assign on this class is the inherited one. The name it returns
// is what the error texts below must quote.
class OtherPersistent : public TPersistent {
 public:
  std::string_view ClassName() const override { return "TOther"; }
};

// Returns the text of the EConvertError, or an empty string when the assignment is accepted. An
// exception of another type passes through and fails the calling test.
std::string AssignErrorText(TPersistent& target, const TPersistent* source) {
  try {
    target.Assign(source);
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(TSDBExportToSqlOptionsTest, DefaultsAndCopies) {
  TSDBExportToSqlOptions options;
  EXPECT_TRUE(options.Structure);
  EXPECT_TRUE(options.AddDropTable);
  EXPECT_FALSE(options.BlobSettings);
  EXPECT_FALSE(options.Data);
  EXPECT_FALSE(options.FieldNamesInInserts);
  EXPECT_FALSE(options.QuotedNames);

  // Each flag is set to the opposite of its default, so one that Assign left out would keep its
  // default and fail a check below.
  TSDBExportToSqlOptions source;
  source.Structure = false;
  source.AddDropTable = false;
  source.BlobSettings = true;
  source.Data = true;
  source.FieldNamesInInserts = true;
  source.QuotedNames = true;
  options.Assign(&source);
  EXPECT_FALSE(options.Structure);
  EXPECT_FALSE(options.AddDropTable);
  EXPECT_TRUE(options.BlobSettings);
  EXPECT_TRUE(options.Data);
  EXPECT_TRUE(options.FieldNamesInInserts);
  EXPECT_TRUE(options.QuotedNames);
}

TEST(TSDBExportToSqlOptionsTest, AnythingElseIsTheAssignmentError) {
  TSDBExportToSqlOptions options;
  OtherPersistent other;
  // The message names the source first and the target second, and a null source reads as "nil".
  EXPECT_EQ(AssignErrorText(options, &other),
            "Cannot assign a TOther to a TSDBExportToSqlOptions");
  EXPECT_EQ(AssignErrorText(options, nullptr), "Cannot assign a nil to a TSDBExportToSqlOptions");
  // With the roles swapped the target is the class without an Assign of its own, so the inherited
  // one must refuse too.
  EXPECT_EQ(AssignErrorText(other, &options), "Cannot assign a TSDBExportToSqlOptions to a TOther");
  EXPECT_TRUE(options.Structure);  // unchanged
}

}  // namespace
}  // namespace sdb
