// The block ciphers: TCipher (base) and its seven classes, with the engine's block mode.
//
//   class             algorithm                          block  largest key  context
//   TCipher_Rijndael  AES (FIPS 197), 10/12/14 rounds       16      32          480
//   TCipher_Blowfish  Blowfish, 16 rounds, big-endian       8      56         4168
//   TCipher_1DES      DES (FIPS 46)                         8       8          256
//   TCipher_3DES      DES encrypt-decrypt-encrypt           8      24          768
//   TCipher_3TDES     triple DES over three DES blocks     24      24          768
//   TCipher_Twofish   Twofish, 128/192/256-bit keys        16      32         4256
//   TCipher_Square    Square, 8 rounds                     16      16          288
//
// Keys shorter than a class needs are zero-padded; longer ones are cut to the largest key.
// A cipher is keyed with Init (raw key bytes) or InitKey (a password hashed with the key hash,
// RIPEMD-256 unless SelectKeyHash chose another), then EncipherData and DecipherData run the
// block mode (`Mode`, 0 unless changed) over buffers of any length, the feedback carrying over
// between calls until ResetFeedback.  Mode 0, the engine's, with F the feedback block:
//   full block P:       C := E(P xor F); F := C xor F      (decryption: P := D(C) xor F)
//   final n < B bytes:  K := E(F); out := in xor K[0..n); F := K xor F   (both directions)
// Output length always equals input length.  Encryption is deterministic for a given key and
// initial vector.
//
// A cipher object is used by one thread; it owns its blocks and wipes them when destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/hash.h"
#include "engine/storage/streams/protection.h"

namespace sdb {

// A cipher failure (no native code); ErrorCode 3: used before a key was set.
class ECipherException : public ESDBException {
 public:
  ECipherException(const std::string& message, int32_t error_code)
      : ESDBException(Err::kNone, message), error_code_(error_code) {}
  int32_t ErrorCode() const { return error_code_; }

 private:
  int32_t error_code_;
};

// The byte that fills a fresh initial vector and feedback block.  The engine's page encryption
// uses one block of it as its initial vector, so it is part of the database file format.
constexpr uint8_t kVectorFillByte = 0xFF;

class TCipher;

// A cipher class: its name, parameters and how to make one without a key.
struct TCipherClassInfo {
  std::string_view name;
  int32_t block_length;
  int32_t key_size;      // largest key in bytes
  int32_t context_size;  // bytes of key schedule
  std::shared_ptr<TCipher> (*create)();
};
using TCipherClass = const TCipherClassInfo*;

// A known answer for a self-test, as hexadecimal texts: `key` keyed with Init (no initial
// vector), EncryptBlock of `plain` gives `cipher`.
struct TCipherReference {
  std::string_view key;
  std::string_view plain;
  std::string_view cipher;
};

class TCipher : public TProtection {
 public:
  ~TCipher() override;

  // Makes a cipher of class C linked to `link`; with a password, keys it with InitKey.
  template <class C>
  static std::shared_ptr<C> Create(std::optional<std::string_view> password = std::nullopt,
                                   std::shared_ptr<TProtection> link = nullptr) {
    std::shared_ptr<C> cipher(new C());
    if (link) cipher->SetLinkedProtection(std::move(link));
    if (password) cipher->InitKey(*password, nullptr);
    return cipher;
  }

  virtual TCipherClass ClassType() const = 0;
  virtual TCipherReference ReferenceData() const = 0;
  int32_t KeySize() const { return key_size_; }
  int32_t BlockLength() const { return block_length_; }
  int32_t ContextSize() const { return context_size_; }
  const uint8_t* InitVector() const { return init_vector_.get(); }
  const uint8_t* FeedbackBlock() const { return feedback_.get(); }
  bool Initialized() const { return flags_ & kInitializedFlag; }
  bool HasPasswordKey() const { return flags_ & kPasswordKeyFlag; }

  // The block mode, 0 to 7 (see the file comment; the engine uses 0 only).
  uint8_t Mode = 0;

  // The hash that turns a password into a key (null: RIPEMD-256).  Choosing another class
  // drops the current hash object.
  void SelectKeyHash(THashClass hash_class);
  THashClass KeyHashClass() const { return key_hash_class_; }

  // Keys the cipher with the first min(digest length, KeySize) bytes of the key hash of
  // `password`'s bytes, then encrypts the digest in place (so the plain digest does not stay in
  // memory) and resets the feedback.  `init_vector`: as for Init.
  void InitKey(std::string_view password, const void* init_vector);

  // Keys the cipher with `length` bytes of `key` (negative counts as 0, longer than KeySize is
  // cut).  With `init_vector` its first BlockLength bytes become the initial vector (it may
  // point at this cipher's own InitVector); without one the initial vector is the encryption of
  // a block of kVectorFillByte.  The feedback starts at the initial vector.
  void Init(const void* key, int32_t length, const void* init_vector);

  // Run the mode over `length` bytes of `source` into `dest` (which may be `source`).
  // Raise ECipherException code 3 "%s is not initialized call Init() or InitKey() before."
  // before a key was set, and code 0 "Cipher mode %d is unknown." for a Mode above 7.
  void EncipherData(const void* source, void* dest, int32_t length);
  void DecipherData(const void* source, void* dest, int32_t length);

  // Restarts the feedback at the initial vector.
  void ResetFeedback();

  // One block in place; the key must be set.
  virtual void EncryptBlock(uint8_t* block) = 0;
  virtual void DecryptBlock(uint8_t* block) = 0;

  // Key required (ECipherException code 3); wipe refills the feedback with random bytes, digest
  // keeps it, other actions reset it; then the links.
  void BeginAction(TPAction action) override;
  // The links; then the feedback treated as in BeginAction.
  void EndAction(TPAction action) override;
  // Decrypt: this cipher first, then the links; other actions: the links first, then
  // encryption by this cipher.
  void ProcessBlock(void* buffer, int32_t size, TPAction action) override;

 protected:
  explicit TCipher(TCipherClass info);

  // The class's key schedule from `length` (<= KeySize) bytes into the context.
  virtual void SetupKey(const uint8_t* key, int32_t length) = 0;

  template <class T>
  T* ContextAs() {
    static_assert(sizeof(T) <= 4256);
    return reinterpret_cast<T*>(context_.get());
  }

  void SetStateFlag(uint8_t flag, bool value);
  void FinishInit(const void* init_vector);
  void WipeBuffers();
  [[noreturn]] void RaiseNotInitialized() const;
  // Raises unless a key is set and Mode is 0 to 7.
  void CheckReady() const;

  static constexpr uint8_t kPasswordKeyFlag = 1;
  static constexpr uint8_t kInitializedFlag = 2;

 private:
  void EncodeMode(const uint8_t* source, uint8_t* dest, int32_t length);
  void DecodeMode(const uint8_t* source, uint8_t* dest, int32_t length);
  void FeedbackForAction(TPAction action);

  int32_t key_size_;
  int32_t block_length_;
  int32_t context_size_;
  uint8_t flags_ = 0;
  std::unique_ptr<uint8_t[]> init_vector_;
  std::unique_ptr<uint8_t[]> feedback_;
  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint8_t[]> context_;
  THashClass key_hash_class_;
  std::shared_ptr<THash> key_hash_;
};

// A key-less cipher of class C (the `create` of its class info).
template <class C>
std::shared_ptr<TCipher> MakeCipherOf() {
  return TCipher::Create<C>();
}

#define SDB_CIPHER_CLASS(Name)                                         \
 public:                                                               \
  static TCipherClass ClassInfo();                                     \
  TCipherClass ClassType() const override { return ClassInfo(); }     \
  TCipherReference ReferenceData() const override;                     \
  void EncryptBlock(uint8_t* block) override;                          \
  void DecryptBlock(uint8_t* block) override;                          \
                                                                       \
 protected:                                                            \
  friend class TCipher;                                                \
  Name();                                                              \
  explicit Name(TCipherClass info);                                    \
  void SetupKey(const uint8_t* key, int32_t length) override;

class TCipher_Rijndael : public TCipher {
  SDB_CIPHER_CLASS(TCipher_Rijndael)

 private:
  int rounds_ = 0;
};

class TCipher_Blowfish : public TCipher {
  SDB_CIPHER_CLASS(TCipher_Blowfish)
};

class TCipher_1DES : public TCipher {
  SDB_CIPHER_CLASS(TCipher_1DES)
};

// K1 = key bytes 0-7, K2 = 8-15, K3 = 16-23: E(K1), D(K2), E(K3).
class TCipher_3DES : public TCipher_1DES {
  SDB_CIPHER_CLASS(TCipher_3DES)
};

// A 24-byte block of six words w0..w5 (three DES blocks w0w1, w2w3, w4w5): each DES block
// encrypted with K1, w1 and w2 exchanged, each decrypted with K2, w1 and w2 exchanged again,
// each encrypted with K3.  Only w1 and w2 move: stored databases depend on it.
class TCipher_3TDES : public TCipher_3DES {
  SDB_CIPHER_CLASS(TCipher_3TDES)
};

class TCipher_Twofish : public TCipher {
  SDB_CIPHER_CLASS(TCipher_Twofish)
};

class TCipher_Square : public TCipher {
  SDB_CIPHER_CLASS(TCipher_Square)
};

#undef SDB_CIPHER_CLASS

// The cipher registry: one "name=description" entry per registered class.  A class registered
// without a name gets its class name without the leading "T" and everything up to the first
// "_" ("TCipher_Rijndael" gives "Rijndael"); registering a class again replaces its entry.
// Only TCipher_Rijndael is registered at start-up, with an empty description.
void RegisterCipher(TCipherClass cipher_class, std::string_view name = {},
                    std::string_view description = {});
void UnregisterCipher(TCipherClass cipher_class);
std::vector<std::string> RegisteredCiphers();

}  // namespace sdb
