// Labels: crypto
// A page's data area (or the header's check block) decrypted from damaged bytes with each
// algorithm of the table, in the lengths pages and check blocks have and in any other.
// Input: algorithm byte (any value: numbers outside 0-7 must be refused), password length L,
// L password bytes, the page bytes.  Decryption never fails on damaged bytes (a wrong page is
// found by its check sum later); encrypting what it gave must bring the bytes back.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/streams/page_encryption.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  const TSDBCryptoKind algorithm = static_cast<TSDBCryptoKind>(in.Byte());
  const std::vector<uint8_t> password_bytes = in.Bytes(in.Byte());
  const std::string password(password_bytes.begin(), password_bytes.end());
  const std::vector<uint8_t> page = in.Rest();

  std::vector<uint8_t> plain(page);
  const bool decrypted = DecryptPageData(algorithm, password, plain.data(),
                                         static_cast<int32_t>(plain.size()));
  if (decrypted != IsValidCryptoAlgorithm(algorithm) && !(page.empty() && !decrypted))
    Finding("page decryption", "refused a valid algorithm or took an invalid one");
  if (!decrypted) {
    if (plain != page) Finding("page decryption", "a refused page was changed");
    return 0;
  }
  std::vector<uint8_t> again(plain);
  if (!EncryptPageData(algorithm, password, again.data(), static_cast<int32_t>(again.size())))
    Finding("page decryption", "cannot encrypt what was decrypted");
  if (again != page) Finding("page decryption", "encrypting the decrypted page differs");
  return 0;
}
