/*
 * Extends single-block encryption to buffers of any length and keeps the process-wide list of
 * cipher classes. Keying wipes the old state, has the subclass build its key schedule, then sets
 * the initial vector and copies it to the feedback block; the initialized flag goes up last, and
 * the data calls raise without it. Mode selects the path through a buffer, and in the chaining
 * modes the feedback block carries the state from one call to the next. Inside a chain of linked
 * protections the same calls run in place, with the feedback prepared before and after each
 * action.
 */
#include "engine/storage/streams/cipher.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/mutex.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {
// Sizes the stack buffers of EncodeMode and DecodeMode, so no class may have a longer block; the
// longest one, TCipher_3TDES, uses 24 bytes.
constexpr int32_t kMaxBlock = 32;
}  // namespace

TCipher::TCipher(TCipherClass info)
    : key_size_(info->key_size),
      block_length_(info->block_length),
      context_size_(info->context_size),
      init_vector_(new uint8_t[static_cast<size_t>(info->block_length)]),
      feedback_(new uint8_t[static_cast<size_t>(info->block_length)]),
      work_(new uint8_t[static_cast<size_t>(info->block_length)]),
      context_(new uint8_t[static_cast<size_t>(info->context_size)]),
      key_hash_class_(THash_RipeMD256::ClassInfo()) {
  // The arrays come from new uninitialised, and this gives them their starting contents.
  WipeBuffers();
}

TCipher::~TCipher() {
  // The blocks must be overwritten here, while they still exist; the unique_ptr members free them
  // after this body.
  WipeBuffers();
  key_hash_.reset();
}

void TCipher::SetStateFlag(uint8_t flag, bool value) {
  if (value) {
    flags_ |= flag;
  } else {
    flags_ &= uint8_t(~flag);
  }
}

// Drops the flags first, so the object counts as unkeyed from here on. The two patterns are
// complements (01010101 and 10101010), so each bit is written both ways before the final fill.
void TCipher::WipeBuffers() {
  SetStateFlag(kPasswordKeyFlag | kInitializedFlag, false);
  const size_t block = static_cast<size_t>(block_length_);
  const size_t context = static_cast<size_t>(context_size_);
  for (uint8_t pattern : {uint8_t(0x55), uint8_t(0xAA)}) {
    SecureFill(init_vector_.get(), pattern, block);
    SecureFill(feedback_.get(), pattern, block);
    SecureFill(work_.get(), pattern, block);
    SecureFill(context_.get(), pattern, context);
  }
  // Unlike the patterns, this fill is used later: FinishInit encrypts it to make the initial
  // vector when the caller gives none, so another value would change the ciphertext.
  std::memset(init_vector_.get(), kVectorFillByte, block);
  std::memset(feedback_.get(), kVectorFillByte, block);
  std::memset(work_.get(), 0, block);
  SecureFill(context_.get(), 0, context);
}

void TCipher::RaiseNotInitialized() const {
  throw ECipherException(SdbFormat("%s is not initialized call Init() or InitKey() before.",
                                   {ClassType()->name}),
                         3);
}

// Null never equals the current class, so it reaches the default below. The hash object is made
// again by the next InitKey, and a key already set stays in force.
void TCipher::SelectKeyHash(THashClass hash_class) {
  if (hash_class == key_hash_class_) return;
  key_hash_.reset();
  key_hash_class_ = hash_class != nullptr ? hash_class : THash_RipeMD256::ClassInfo();
}

void TCipher::Init(const void* key, int32_t length, const void* init_vector) {
  SetStateFlag(kInitializedFlag, false);
  WipeBuffers();
  length = std::clamp(length, 0, key_size_);
  // Holds the largest key (56 bytes, Blowfish), and its zeros pad a short one. SetupKey may
  // therefore read a full key whatever the length: a 5-byte DES key is read as 8 bytes, the last
  // three zero.
  uint8_t local[64] = {};
  if (key != nullptr && length > 0) std::memcpy(local, key, static_cast<size_t>(length));
  SetupKey(local, key != nullptr ? length : 0);
  SecureFill(local, 0, sizeof(local));
  FinishInit(init_vector);
}

// Needs the key schedule in place, since the default vector is made with EncryptBlock.
void TCipher::FinishInit(const void* init_vector) {
  const size_t block = static_cast<size_t>(block_length_);
  if (init_vector != nullptr) {
    // The caller may pass this cipher's own InitVector, so source and destination can be the same
    // bytes, which memcpy does not allow.
    std::memmove(init_vector_.get(), init_vector, block);
  } else {
    // The vector still holds the fill from WipeBuffers; encrypting it in place makes the default
    // vector depend on the key.
    EncryptBlock(init_vector_.get());
  }
  std::memcpy(feedback_.get(), init_vector_.get(), block);
  SetStateFlag(kInitializedFlag, true);
}

void TCipher::InitKey(std::string_view password, const void* init_vector) {
  if (!key_hash_) key_hash_ = key_hash_class_->create();
  key_hash_->Start();
  key_hash_->Update(password.data(), static_cast<int32_t>(password.size()));
  key_hash_->Finish();
  auto* digest = const_cast<uint8_t*>(key_hash_->DigestBytes());
  const int32_t digest_length = key_hash_->DigestLength();
  // With the 32-byte RIPEMD-256 digest, Rijndael takes all 32 bytes, TCipher_1DES the first 8, and
  // Blowfish 32 of its possible 56.
  Init(digest, std::min(digest_length, key_size_), init_vector);
  EncipherData(digest, digest, digest_length);
  // Encrypting the digest moved the feedback on; without this the first data would not start from
  // the initial vector.
  ResetFeedback();
  // Set last, because Init clears this flag when it wipes the buffers.
  SetStateFlag(kPasswordKeyFlag, true);
}

// The outgoing feedback is left in work_, but only when it differs from the initial vector;
// otherwise nothing is written.
void TCipher::ResetFeedback() {
  const size_t block = static_cast<size_t>(block_length_);
  if (std::memcmp(feedback_.get(), init_vector_.get(), block) != 0) {
    std::memcpy(work_.get(), feedback_.get(), block);
    std::memcpy(feedback_.get(), init_vector_.get(), block);
  }
}

void TCipher::CheckReady() const {
  if (!Initialized()) RaiseNotInitialized();
  // A mode outside 0 to 7 would pass data through unprocessed while reporting success.
  if (Mode > 7) throw ECipherException(SdbFormat("Cipher mode %d is unknown.", {int(Mode)}), 0);
}

// The check precedes the length test, so an unkeyed cipher raises even for empty input.
void TCipher::EncipherData(const void* source, void* dest, int32_t length) {
  CheckReady();
  if (length <= 0) return;
  EncodeMode(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), length);
}

void TCipher::DecipherData(const void* source, void* dest, int32_t length) {
  CheckReady();
  if (length <= 0) return;
  DecodeMode(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), length);
}

void TCipher::EncodeMode(const uint8_t* in, uint8_t* out, int32_t length) {
  const int32_t b = block_length_;
  uint8_t* f = feedback_.get();
  uint8_t* work = work_.get();
  uint8_t block[kMaxBlock];
  // Modes 5, 6 and 7 compute as 0, 1 and 2 do but only advance the feedback; dest is not touched.
  const bool write = Mode < 5;
  switch (Mode) {
    case 0:
    case 1:
    case 5:
    case 6: {
      // Chained modes feed back the ciphertext block alone, the others the ciphertext xor the old
      // feedback. DecodeMode must make the same choice.
      const bool chained = Mode == 1 || Mode == 6;
      int32_t pos = 0;
      // With 16-byte blocks and 40 bytes, this handles the blocks at 0 and 16 and leaves 8 bytes
      // at 32 for the tail.
      for (; pos + b <= length; pos += b) {
        XorBuffers(in + pos, f, static_cast<size_t>(b), block);
        EncryptBlock(block);
        if (chained) {
          std::memcpy(f, block, static_cast<size_t>(b));
        } else {
          XorBuffers(block, f, static_cast<size_t>(b), f);
        }
        if (write) std::memcpy(out + pos, block, static_cast<size_t>(b));
      }
      if (pos < length) {
        const auto n = static_cast<size_t>(length - pos);
        // The tail is xored with the encrypted feedback, so no padding is needed. The new feedback
        // takes the whole block and does not depend on the data, which lets decryption reproduce
        // it exactly.
        std::memcpy(work, f, static_cast<size_t>(b));
        EncryptBlock(work);
        if (write) XorBuffers(in + pos, work, n, out + pos);
        XorBuffers(work, f, static_cast<size_t>(b), f);
      }
      break;
    }
    case 2:
    case 3:
    case 7:
      // Each byte costs a full block encryption, of which only the first byte is used. The
      // feedback then shifts left by one and takes in the keystream byte (mode 3) or the
      // ciphertext byte (modes 2 and 7).
      for (int32_t pos = 0; pos < length; ++pos) {
        std::memcpy(work, f, static_cast<size_t>(b));
        EncryptBlock(work);
        const uint8_t c = in[pos] ^ work[0];
        std::memmove(f, f + 1, static_cast<size_t>(b - 1));
        f[b - 1] = Mode == 3 ? work[0] : c;
        if (write) out[pos] = c;
      }
      break;
    // Blocks are encrypted independently here; the feedback is neither read nor changed.
    case 4: {
      int32_t pos = 0;
      for (; pos + b <= length; pos += b) {
        std::memcpy(block, in + pos, static_cast<size_t>(b));
        EncryptBlock(block);
        std::memcpy(out + pos, block, static_cast<size_t>(b));
      }
      if (pos < length) {
        const auto n = static_cast<size_t>(length - pos);
        std::memcpy(work, in + pos, n);
        EncryptBlock(work);
        std::memcpy(out + pos, work, n);
      }
      break;
    }
    default:
      break;
  }
  SecureFill(block, 0, sizeof(block));
}

void TCipher::DecodeMode(const uint8_t* in, uint8_t* out, int32_t length) {
  if (Mode >= 5) {
    // The authentication modes compute over the data and leave the destination alone.
    EncodeMode(in, out, length);
    return;
  }
  const int32_t b = block_length_;
  uint8_t* f = feedback_.get();
  uint8_t* work = work_.get();
  uint8_t block[kMaxBlock];
  uint8_t cipher_copy[kMaxBlock];
  switch (Mode) {
    case 0:
    case 1: {
      int32_t pos = 0;
      for (; pos + b <= length; pos += b) {
        // With in and out the same buffer, the write to out destroys the ciphertext that the
        // feedback update still needs, hence the copy.
        std::memcpy(cipher_copy, in + pos, static_cast<size_t>(b));
        std::memcpy(block, cipher_copy, static_cast<size_t>(b));
        DecryptBlock(block);
        XorBuffers(block, f, static_cast<size_t>(b), out + pos);
        if (Mode == 1) {
          std::memcpy(f, cipher_copy, static_cast<size_t>(b));
        } else {
          XorBuffers(cipher_copy, f, static_cast<size_t>(b), f);
        }
      }
      if (pos < length) {
        const auto n = static_cast<size_t>(length - pos);
        // Encryption is right here too: both directions must derive the same keystream from the
        // feedback.
        std::memcpy(work, f, static_cast<size_t>(b));
        EncryptBlock(work);
        XorBuffers(in + pos, work, n, out + pos);
        XorBuffers(work, f, static_cast<size_t>(b), f);
      }
      break;
    }
    case 2:
    case 3:
      for (int32_t pos = 0; pos < length; ++pos) {
        std::memcpy(work, f, static_cast<size_t>(b));
        EncryptBlock(work);
        // Read before out is written, for in-place use. In mode 2 the feedback takes the
        // ciphertext, which is the input here but the output in EncodeMode.
        const uint8_t c = in[pos];
        std::memmove(f, f + 1, static_cast<size_t>(b - 1));
        f[b - 1] = Mode == 3 ? work[0] : c;
        out[pos] = c ^ work[0];
      }
      break;
    case 4: {
      int32_t pos = 0;
      for (; pos + b <= length; pos += b) {
        std::memcpy(block, in + pos, static_cast<size_t>(b));
        DecryptBlock(block);
        std::memcpy(out + pos, block, static_cast<size_t>(b));
      }
      if (pos < length) {
        const auto n = static_cast<size_t>(length - pos);
        std::memcpy(work, in + pos, n);
        DecryptBlock(work);
        std::memcpy(out + pos, work, n);
      }
      break;
    }
    default:
      break;
  }
  SecureFill(block, 0, sizeof(block));
  SecureFill(cipher_copy, 0, sizeof(cipher_copy));
}

void TCipher::FeedbackForAction(TPAction action) {
  if (action == TPAction::kWipe) {
    RandomFill(feedback_.get(), static_cast<size_t>(block_length_));
  } else if (action != TPAction::kDigest) {
    ResetFeedback();
  }
}

// The key check comes first, so a failure leaves the feedback and the links as they were.
void TCipher::BeginAction(TPAction action) {
  if (!Initialized()) RaiseNotInitialized();
  FeedbackForAction(action);
  TProtection::BeginAction(action);
}

void TCipher::EndAction(TPAction action) {
  TProtection::EndAction(action);
  FeedbackForAction(action);
}

// Decryption must undo the layers in reverse: if encryption ran link B and then this cipher A, A
// has to come off before B. An action outside AllowedActions still reaches the links.
void TCipher::ProcessBlock(void* buffer, int32_t size, TPAction action) {
  if (action == TPAction::kDecrypt) {
    if (AllowedActions.Contains(action)) DecipherData(buffer, buffer, size);
    TProtection::ProcessBlock(buffer, size, action);
  } else {
    TProtection::ProcessBlock(buffer, size, action);
    if (AllowedActions.Contains(action)) EncipherData(buffer, buffer, size);
  }
}

// ---- Registry ----------------------------------------------------------------------------

namespace {

struct CipherRegistry {
  CipherRegistry();
  platform::Mutex mutex;
  std::vector<std::pair<TCipherClass, std::string>> entries GUARDED_BY(mutex);
};

// An empty name is derived from the class: "TCipher_1DES" loses its "T", then everything through
// the underscore, and with description "x" the entry is "1DES=x".
std::string EntryFor(TCipherClass cipher_class, std::string_view name,
                     std::string_view description) {
  std::string entry(name);
  if (entry.empty()) {
    std::string_view class_name = cipher_class->name;
    if (!class_name.empty() && class_name[0] == 'T') class_name.remove_prefix(1);
    const size_t underscore = class_name.find('_');
    if (underscore != std::string_view::npos) class_name.remove_prefix(underscore + 1);
    entry = class_name;
  }
  entry += '=';
  entry += description;
  return entry;
}

// Classes are matched by the address of their info, and a replaced entry keeps its place in the
// list.
void Put(CipherRegistry& r, TCipherClass cipher_class, std::string entry)
    EXCLUSIVE_LOCKS_REQUIRED(r.mutex) {
  for (auto& e : r.entries) {
    if (e.first == cipher_class) {
      e.second = std::move(entry);
      return;
    }
  }
  r.entries.emplace_back(cipher_class, std::move(entry));
}

// No lock is needed, as the object is still being built inside the static below and other threads
// wait for it.
CipherRegistry::CipherRegistry() {
  Put(*this, TCipher_Rijndael::ClassInfo(), EntryFor(TCipher_Rijndael::ClassInfo(), {}, {}));
}

// Built on first use, so registration also works from the initialisers of other static objects.
CipherRegistry& TheCipherRegistry() {
  static CipherRegistry registry;
  return registry;
}

}  // namespace

void RegisterCipher(TCipherClass cipher_class, std::string_view name,
                    std::string_view description) {
  CipherRegistry& r = TheCipherRegistry();
  platform::MutexLock lock(r.mutex);
  Put(r, cipher_class, EntryFor(cipher_class, name, description));
}

void UnregisterCipher(TCipherClass cipher_class) {
  CipherRegistry& r = TheCipherRegistry();
  platform::MutexLock lock(r.mutex);
  std::erase_if(r.entries, [&](const auto& e) { return e.first == cipher_class; });
}

// Returns copies made under the lock, so later registrations do not affect the caller's list.
std::vector<std::string> RegisteredCiphers() {
  CipherRegistry& r = TheCipherRegistry();
  platform::MutexLock lock(r.mutex);
  std::vector<std::string> list;
  for (const auto& e : r.entries) list.push_back(e.second);
  return list;
}

}  // namespace sdb
