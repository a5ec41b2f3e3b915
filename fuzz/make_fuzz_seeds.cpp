// Writes the seed corpora of the fuzz targets from objects the engine makes itself: typed
// values, definition lists, a memory page image holding an index, compressed blocks and large
// values of every algorithm, encrypted pages and encoded texts.  Usage:
//   make_fuzz_seeds <corpus folder>      (fuzz/corpus; one subfolder per target)
// Each seed is the target's input layout (see the target's header comment) around such an
// object.  Run again whenever a stored form changes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/disk/rollback_journal.h"
#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/memory_page_manager.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/streams/page_encryption.h"
#include "engine/storage/streams/string_format.h"

namespace sdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before any seed is made; Write reads it, so a seed function called earlier
// would write relative to the current folder.
std::filesystem::path corpus;

// Seeds are replaced by name: `trunc` lets a later run overwrite the old bytes, but a seed whose
// name is no longer produced stays on disk. Names must differ within one target, or the later seed
// replaces the earlier.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const auto folder = corpus / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rewinds first, because the callers have just written and stand elsewhere in the stream. The
// position is not put back afterwards.
Bytes Content(TSDBMemoryStream& stream) {
  Bytes out(static_cast<size_t>(stream.Size()));
  stream.SetPosition(0);
  if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

// Copies the value's bytes as they lie in memory, which is how Input::Number puts them together
// again. The deduced type decides how many bytes go out, so an argument must be exactly as wide as
// the number the target reads.
template <class T>
void Append(Bytes& out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// Text of a members' club: Thai product names in code page 874 and plain ASCII.
Bytes SampleData(size_t size) {
  const std::string line =
      "\xA1\xD2\xE1\xBF\xC3\xE9\xCD\xB9 45.00 THB; member 000123 card 4711; "
      "\xB9\xE9\xD3\xCA\xE9\xC1 12.50 THB\r\n";
  Bytes out;
  while (out.size() < size) out.insert(out.end(), line.begin(), line.end());
  // The loop adds whole lines of 63 bytes and may overshoot: for 100 bytes it adds two lines
  // (126), cut back here to 100. The cut may fall inside a line.
  out.resize(size);
  return out;
}

void TypedValues() {
  // Each call starts from a fresh variant, so no value carries state from the one before. The seed
  // is the saved stream alone, with no selector byte in front.
  auto save = [](const std::string& name, auto set) {
    TSDBVariant value;
    set(value);
    TSDBMemoryStream stream;
    value.SaveToStream(stream);
    Write("typed_value_fuzz", name, Content(stream));
  };
  save("integer", [](TSDBVariant& v) { v.SetAsInteger(5); });
  save("largeint", [](TSDBVariant& v) { v.SetAsLargeInt(-1234567890123); });
  // The space also ends the hex escape: without it the letters a, b and c would be read as further
  // hex digits of the last byte.
  save("string", [](TSDBVariant& v) { v.SetAsString("\xA1\xD2\xE1\xBF abc"); });
  save("widestring", [](TSDBVariant& v) { v.SetAsWideString(u"\u0E01\u0E32 wide"); });
  save("float", [](TSDBVariant& v) { v.SetAsDouble(45.125); });
  save("currency", [](TSDBVariant& v) { v.SetAsCurrency(12.5); });
  save("date", [](TSDBVariant& v) { v.SetAsDate(45000.0); });
  save("datetime", [](TSDBVariant& v) { v.SetAsDateTime(45000.75); });
  save("boolean", [](TSDBVariant& v) { v.SetAsBoolean(true); });
  save("null", [](TSDBVariant& v) { v.Clear(TSDBBaseFieldType::kInteger); });
}

void DefinitionLists() {
  TSDBFieldDefs fields;
  struct Field {
    const char* name;
    TSDBAdvancedFieldType type;
    int32_t size;
  } shapes[] = {{"ID", TSDBAdvancedFieldType::kAutoIncInteger, 0},
                {"NAME", TSDBAdvancedFieldType::kString, 40},
                {"PRICE", TSDBAdvancedFieldType::kCurrency, 0},
                {"SOLD", TSDBAdvancedFieldType::kDateTime, 0},
                {"NOTE", TSDBAdvancedFieldType::kMemo, 0},
                {"PHOTO", TSDBAdvancedFieldType::kBlob, 0},
                {"WNAME", TSDBAdvancedFieldType::kWideString, 10}};
  // IDs follow the order of `shapes`: ID gets 1, NAME 2, PRICE 3, SOLD 4. The constraints below
  // repeat 2 and 4 as plain numbers, so reordering the array means changing them too.
  int32_t id = 1;
  for (const Field& shape : shapes) {
    TSDBFieldDef* field = fields.AddFieldDef();
    field->Name = shape.name;
    field->ObjectID = id++;
    field->SetDataType(shape.type, shape.size);
  }
  // GetItem counts from zero, one less than the ObjectID: item 1 is NAME, 2 is PRICE and 5 is
  // PHOTO. Each default must suit the type of the field at that position.
  fields.GetItem(1)->DefaultValue.SetAsString("-");
  fields.GetItem(2)->DefaultValue.SetAsCurrency(0);
  fields.GetItem(5)->BlobCompressionAlgorithm = kCompAlgZlib;
  fields.GetItem(5)->BlobCompressionMode = 6;
  // The selector byte goes in front of the list's own stream and differs for each kind of list: 0
  // fields, 1 indexes, 2 constraints.
  auto save_list = [](const std::string& name, uint8_t selector, const TSDBMetaObjectDefs& list) {
    TSDBMemoryStream stream;
    list.SaveToStream(stream);
    Bytes bytes{selector};
    const Bytes body = Content(stream);
    bytes.insert(bytes.end(), body.begin(), body.end());
    Write("definition_lists_fuzz", name, bytes);
  };
  save_list("fields", 0, fields);

  TSDBIndexDefs indexes;
  TSDBIndexDef* primary = indexes.AddIndexDef();
  primary->Name = "PK_PRODUCT";
  primary->ObjectID = 20;
  primary->SetColumns({"ID"}, {"ASC"}, {"CASE"});
  primary->Primary = primary->Unique = 255;
  // Only the number is stored: no page is created for this root or for the 7 below.
  primary->RootPageNo = 3;
  TSDBIndexDef* by_name = indexes.AddIndexDef();
  by_name->Name = "BY_NAME";
  by_name->ObjectID = 21;
  // The three lists run in parallel, one entry per column: NAME is ascending without case, SOLD
  // descending with case. They must stay equally long.
  by_name->SetColumns({"NAME", "SOLD"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
  by_name->RootPageNo = 7;
  save_list("indexes", 1, indexes);

  TSDBConstraintDefs constraints;
  TSDBConstraintDefNotNull* not_null = constraints.AddNotNull();
  not_null->Name = "NN_NAME";
  not_null->TableName = "PRODUCT";
  not_null->TargetName = "NAME";
  // The ObjectID that NAME received in the field list above.
  not_null->TargetObjectID = 2;
  TSDBConstraintDefCheck* check = constraints.AddCheck();
  check->Name = "CK_PRICE";
  check->TargetName = "PRICE";
  check->MinValue.SetAsCurrency(0);
  check->MaxValue.SetAsCurrency(99999);
  TSDBConstraintDefPrimary* key = constraints.AddPrimaryKey();
  key->Name = "PK_PRODUCT";
  key->TargetName = "PK_PRODUCT";
  key->Columns.push_back({"ID", 1});
  TSDBConstraintDefUnique* unique = constraints.AddUnique();
  unique->Name = "UQ_NAME";
  // Each column pairs a field name with that field's ObjectID, here 2 for NAME and 4 for SOLD.
  unique->Columns.push_back({"NAME", 2});
  unique->Columns.push_back({"SOLD", 4});
  save_list("constraints", 2, constraints);
}

void MemoryPageImage() {
  // An index of 300 page-number keys in a memory page store, as a memory table keeps it.
  TSDBMemoryPageManager manager;
  TSDBPageKeyRef key_ref;
  {
    // This block ends the lives of `root` and `anchor` before ApplyChanges runs, so neither page
    // object is still held when the changes are applied and the store is saved.
    TSDBBTreePage anchor(&manager, &key_ref);
    auto root = anchor.AddChildPage(0);
    root->InitRoot();
    root->SetDirty(true);
    // Keys go in ascending and without duplicates: 0, 3, 6 and so on up to 2697.
    for (int32_t k = 0; k < 900; ++k) {
      uint8_t key[4];
      StoreLE<int32_t>(key, 3 * k);
      // The loop number, low byte first: k = 300 gives 44 and 1 (44 + 256). Two bytes are enough
      // for every k here.
      const uint8_t ref[2] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
      TSDBKeyPath path;
      root->InsertKey(0, key, path, ref);
    }
  }
  manager.ApplyChanges(0);
  TSDBMemoryStream stream;
  manager.SaveToStream(stream);
  const Bytes image = Content(stream);
  // The header and allocation bits, and the pages in use; the target completes the rest.
  const size_t bits = static_cast<size_t>(8 + (manager.Capacity() + 7) / 8);
  // The allocation bits are rounded up to whole bytes: a capacity of 10 needs 2 bytes, so `bits`
  // is 10 and `head` 30.
  const size_t head = 20 + bits;
  // Layout: a 1, the number of operations in one byte (so at most 255), the operations, then the
  // front of the image. The image must hold at least `pages` pages of 4096 bytes after the head,
  // since the copy takes that range unchecked.
  auto seed = [&](const std::string& name, const Bytes& ops, size_t pages) {
    Bytes bytes{1, static_cast<uint8_t>(ops.size())};
    bytes.insert(bytes.end(), ops.begin(), ops.end());
    bytes.insert(bytes.end(), image.begin(),
                 image.begin() + static_cast<std::ptrdiff_t>(head + pages * 4096));
    Write("memory_page_image_fuzz", name, bytes);
  };
  // Page numbers start at 0, so the highest number plus one is how many pages to copy, including
  // any unused ones in between.
  const size_t used = static_cast<size_t>(manager.HighestPage() + 1);
  seed("index_walk", {4, 4 + 8, 4 + 16, 6}, used);
  seed("add_remove", {0, 2 + 8, 3 + 16, 0, 4, 5}, used);
  // A whole image of a fresh store with one page.
  TSDBMemoryPageManager small;
  { TSDBPageGuard page = TSDBPageGuard::Add(small, 0, ptTableIndex); }
  // The guard's block has ended, so the new page is released before the changes are applied.
  small.ApplyChanges(0);
  TSDBMemoryStream small_stream;
  small.SaveToStream(small_stream);
  // Same layout as `seed` writes: the leading 1, a count of 2, then the operations 0 and 5.
  Bytes one{1, 2, 0, 5};
  const Bytes small_image = Content(small_stream);
  const size_t small_head = 20 + 8 + static_cast<size_t>((small.Capacity() + 7) / 8);
  one.insert(one.end(), small_image.begin(),
             small_image.begin() + static_cast<std::ptrdiff_t>(small_head + 4096));
  Write("memory_page_image_fuzz", "one_page", one);
}

void BTreeScripts() {
  // Layout: key count, number of damages, the damages at 3 bytes each, then the operations up to
  // the end with no count. `damages` must therefore be a multiple of 3 long: the six bytes of
  // "sibling" give a count of 2.
  auto script = [](const std::string& name, uint8_t keys, const Bytes& damages, const Bytes& ops) {
    Bytes bytes{keys, static_cast<uint8_t>(damages.size() / 3)};
    bytes.insert(bytes.end(), damages.begin(), damages.end());
    bytes.insert(bytes.end(), ops.begin(), ops.end());
    Write("btree_damaged_page_fuzz", name, bytes);
  };
  // Shared by the undamaged and damaged scripts, so "undamaged", "leaf_count" and "root_child",
  // which also have 60 keys each, differ only in their damage.
  const Bytes all_ops = {0, 7, 0, 1, 8, 0, 2, 10, 0, 3, 0, 0, 4, 0, 0, 5 + 16 + 32, 20, 0,
                         6, 0, 0, 7, 0, 0, 9, 0, 0, 8, 0, 0};
  script("undamaged", 60, {}, all_ops);
  script("leaf_count", 60, {1, 54, 200}, all_ops);      // entry count of a leaf
  script("root_child", 60, {0, 58 + 128, 9}, all_ops);  // a child number of the root
  script("sibling", 100, {2, 46, 0, 2, 47, 0}, all_ops);  // a right sibling
  script("empty_tree", 0, {}, {0, 1, 0, 0, 2, 0, 1, 1, 0, 6, 0, 0});
}

void CompressedBlocks() {
  const Bytes data = SampleData(3000);
  for (uint8_t algorithm = 1; algorithm <= 3; ++algorithm) {
    TSDBCompressionBuffer packed;
    int32_t packed_size = 0;
    // An algorithm that cannot compress the sample gets no seed; the others are still written.
    if (!CompressBuffer(static_cast<TSDBCompressionAlgorithm>(algorithm), 5, data.data(),
                        static_cast<int32_t>(data.size()), packed, packed_size))
      continue;
    // The true size and the largest int32_t. The target cuts the huge claim to 64 MB for BZIP and
    // PPM and keeps it for ZLIB. The claim also picks the round trip's mode: 3000 has the low byte
    // 184, and 1 + 184 % 9 is mode 5.
    for (int32_t claimed : {static_cast<int32_t>(data.size()), 0x7FFFFFFF}) {
      // The target adds 1 after its modulo, so algorithms 1 to 3 are stored as 0 to 2.
      Bytes bytes{static_cast<uint8_t>(algorithm - 1)};
      Append(bytes, claimed);
      bytes.insert(bytes.end(), packed.get(), packed.get() + packed_size);
      Write("compressed_block_fuzz",
            "alg" + std::to_string(algorithm) + (claimed > 3000 ? "_huge_claim" : ""), bytes);
    }
  }
}

void LargeValues() {
  for (uint8_t algorithm = 0; algorithm <= 3; ++algorithm) {
    TSDBMemoryStream stored;
    TSDBBLOBDescriptor descriptor;
    descriptor.CompAlg = static_cast<TSDBCompressionAlgorithm>(algorithm);
    descriptor.CompMode = 1;
    // The target multiplies its selector byte by 16, so this 32 and the one in the seed's header
    // below must change together. At 512 bytes a block, 1800 bytes fill three blocks and 264 bytes
    // of a fourth, within the target's bound of eight.
    descriptor.BlockSize = 16 * 32;  // selector 32
    TSDBCompressedBLOBStream blob(stored, false, true, descriptor);
    const Bytes data = SampleData(1800);
    blob.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    // Taken from the stream after the write, so that the counts and start position describe the
    // value just stored.
    const TSDBBLOBDescriptor d = blob.Descriptor();
    Bytes bytes{algorithm, 1, 32, 0};
    // Three bytes each: operation, then amount with the low byte first. From 1800 bytes they
    // append 100 (1900), cut 50 (1850), grow by 200 (2050), read at offset 10, then write 30 bytes
    // starting 30 past the end (2110).
    const Bytes ops = {0, 100, 0, 1, 50, 0, 1 + 4, 200, 0, 2, 10, 0, 0 + 4, 30, 0};
    bytes.push_back(static_cast<uint8_t>(ops.size() / 3));
    bytes.insert(bytes.end(), ops.begin(), ops.end());
    // The target reads these three numbers in this order, 8 bytes each, and takes all that follows
    // as the stored bytes.
    Append(bytes, d.BlockCount);
    Append(bytes, d.UncompressedSize);
    Append(bytes, d.StartPosition);
    const Bytes body = Content(stored);
    bytes.insert(bytes.end(), body.begin(), body.end());
    Write("compressed_blob_stream_fuzz", "alg" + std::to_string(algorithm), bytes);
  }
}

void EncryptedPages() {
  const std::string password = "club-2024";
  for (uint8_t algorithm = 0; algorithm < kCryptoAlgorithmCount; ++algorithm) {
    // 4056 and 280 divide by 8 but not by 16, and 37 by neither, so lengths with an incomplete
    // last block are among the seeds.
    for (int32_t length : {4096 - 40, 280, 37}) {
      Bytes page = SampleData(static_cast<size_t>(length));
      // Encrypts in place, so the page keeps its length and the bytes after the password are the
      // encrypted form.
      EncryptPageData(static_cast<TSDBCryptoKind>(algorithm), password, page.data(), length);
      // The password's length has one byte, so a password here may have at most 255 characters.
      // The page needs no length, being the rest of the input.
      Bytes bytes{algorithm, static_cast<uint8_t>(password.size())};
      bytes.insert(bytes.end(), password.begin(), password.end());
      bytes.insert(bytes.end(), page.begin(), page.end());
      Write("page_decryption_fuzz",
            "alg" + std::to_string(algorithm) + "_" + std::to_string(length), bytes);
    }
  }
}

void Texts() {
  const Bytes data = SampleData(100);
  const int32_t formats[] = {1, 16, 1016, 4196, 21845, 22616};
  // The index is also the selector byte, so this table must keep the order of the first six
  // entries of the target's kFormats.
  for (size_t i = 0; i < 6; ++i) {
    const std::string text =
        ConvertToStringFormat(formats[i], data.data(), static_cast<int32_t>(data.size()));
    Bytes bytes{static_cast<uint8_t>(i)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    Write("string_format_fuzz", "format" + std::to_string(formats[i]), bytes);
  }
}

// Journals as a commit writes them: pages written with the head, and one appended after.
void RollbackJournals() {
  const auto path = std::filesystem::temp_directory_path() / "sdb_seed_journal.sdb";
  for (int32_t page_size : {256, 512}) {
    TSDBRollbackJournal journal(platform::DefaultFileSystem());
    // A journal that cannot be opened ends this function: the remaining page sizes get no seed,
    // and main goes on with the other targets.
    if (!journal.Open(path.string(), true)) return;
    // Zeroed first, so that any header byte StoreDatabaseHeader leaves alone has a fixed value.
    uint8_t header[database_file::kHeaderSize] = {};
    const TSDBDatabaseHeader clean = InitialDatabaseHeader();
    StoreDatabaseHeader(header, clean);
    journal.Begin(header, page_size, 0);
    // Add and Append take only a pointer, so the buffer must be a full page of the size given to
    // Begin.
    const Bytes page = SampleData(static_cast<size_t>(page_size));
    journal.Add(2, page.data());
    journal.Add(7, page.data());
    journal.Write(false);
    journal.Append(0, page.data(), false);
    // The size is asked for after Append, so that it covers the appended page too.
    Bytes bytes(static_cast<size_t>(journal.Size()));
    std::ifstream in(TSDBRollbackJournal::PathFor(path.string()), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Write("rollback_journal_fuzz", "pages" + std::to_string(page_size), bytes);
    // Closed before the removal, since some platforms refuse to delete an open file. The next page
    // size then starts at the same path without the old journal.
    journal.Close();
    std::filesystem::remove(TSDBRollbackJournal::PathFor(path.string()));
  }
}

}  // namespace
}  // namespace sdb

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Must come before the calls below, which all write under this folder. Their order among
  // themselves is free: each fills its own subfolder and uses nothing another one made.
  sdb::corpus = argv[1];
  sdb::TypedValues();
  sdb::RollbackJournals();
  sdb::DefinitionLists();
  sdb::MemoryPageImage();
  sdb::BTreeScripts();
  sdb::CompressedBlocks();
  sdb::LargeValues();
  sdb::EncryptedPages();
  sdb::Texts();
  return 0;
}
