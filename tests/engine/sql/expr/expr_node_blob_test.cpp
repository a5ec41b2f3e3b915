// Labels: sqlnodes
// MIMETOBIN: Base64 text to an 8-bit string of its bytes.
#include "engine/sql/expr/expr_node_blob.h"

#include <gtest/gtest.h>

#include "engine/storage/streams/string_format.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

std::unique_ptr<TSDBExprNodeBlob> MimeToBin(NodePtr text) {
  return std::make_unique<TSDBExprNodeBlob>(Op::kMimeToBin, true, false, std::move(text));
}

TEST(BlobNodeTest, DecodesBase64) {
  auto node = MimeToBin(Str("QUJD"));
  EXPECT_EQ(Eval(*node), "STRING ABC");
  EXPECT_EQ(node->GetValue().Size(), 4);  // three bytes and the terminator
  EXPECT_EQ(node->GetDataType(), AT::kString);
  // A result column of the value holds its bytes.
  EXPECT_EQ(node->GetDataSize(), 3);
  EXPECT_EQ(MimeToBin(Str("!!"))->GetDataSize(), 0);
  EXPECT_EQ(Eval(*MimeToBin(Str("!!"))), "NULL");  // no Base64 symbol: nothing decoded
  EXPECT_EQ(RaisedBy([] { MimeToBin(Null(BT::kString))->GetValue(); }).message,
            "Value is Null - Native error: 30016");
  EXPECT_THROW(MimeToBin(Str("QUJD=Q"))->GetValue(), EStringFormat);
}

}  // namespace
}  // namespace sdb::expr_test
