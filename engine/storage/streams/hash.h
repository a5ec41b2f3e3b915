// The digests: THash (base, no digest), THash_MD4 (RFC 1320), THash_RipeMD128 and
// THash_RipeMD256.
//
// All three share the MD4 padding: a 0x80 byte, zeros up to 56 mod 64, then the message length
// in bits as a 64-bit little-endian number.  The byte count is kept in 32 bits, so the upper
// half of the length is always 0 and the lower half is the byte count times 8 modulo 2^32;
// for messages below 512 MB this is the standard padding.
//
// Through TProtection a hash also scrambles, wipes and (as a keyless stream cipher) encrypts
// buffers; see ProcessBlock.  Destroying a hash clears its digest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/streams/protection.h"

namespace sdb {

class THash;

// A hash class: its name, its digest length and how to make one.
struct THashClassInfo {
  std::string_view name;
  int32_t digest_length;
  std::shared_ptr<THash> (*create)();
};
using THashClass = const THashClassInfo*;

class THash : public TProtection {
 public:
  ~THash() override;
  static THashClass ClassInfo();
  static std::shared_ptr<THash> Create() { return std::shared_ptr<THash>(new THash()); }
  virtual THashClass ClassType() const { return ClassInfo(); }

  // The digest of the text "abc", for a self-test (empty for the base).
  virtual std::string_view ReferenceData() const { return {}; }
  // Resets the running state to the algorithm's initial values and clears the digest.
  virtual void Start() {}
  // Feeds `length` bytes (nothing for a length <= 0).
  virtual void Update(const void* data, int32_t length) {}
  // Pads, produces the digest and resets the running state, so that a following Update begins
  // a new message.  The digest stays until the next Start.
  virtual void Finish() {}
  virtual const uint8_t* DigestBytes() const { return digest_; }
  virtual int32_t DigestLength() const { return 0; }

  // Start, Update over `data`, Finish; returns the digest bytes.
  std::string DigestOf(std::string_view data);

  // Start; for wipe the digest is overwritten with random bytes; then the links.
  void BeginAction(TPAction action) override;
  // The links; then Finish after a digest, Start otherwise.
  void EndAction(TPAction action) override;
  // Scramble and wipe replace each digest-length chunk by its digest; digest feeds the buffer;
  // encrypt and decrypt xor each chunk with the next digest of a running chain.  The links run
  // first, except on decrypt, where they run last.
  void ProcessBlock(void* buffer, int32_t size, TPAction action) override;

 protected:
  THash() = default;
  uint8_t digest_[32] = {};
};

class THash_MD4 : public THash {
 public:
  static THashClass ClassInfo();
  static std::shared_ptr<THash> Create() { return std::shared_ptr<THash>(new THash_MD4()); }
  THashClass ClassType() const override { return ClassInfo(); }
  std::string_view ReferenceData() const override;
  void Start() override;
  void Update(const void* data, int32_t length) override;
  void Finish() override;
  int32_t DigestLength() const override { return 16; }

 protected:
  THash_MD4() = default;
  // Initial chaining values; the RIPEMD classes set their own.
  virtual void InitState();
  // One 64-byte block into state_.
  virtual void CompressBlock(const uint8_t* block);

  uint32_t state_[8] = {};
  uint8_t buffer_[64] = {};
  uint32_t count_ = 0;  // bytes fed since Start, modulo 2^32
};

class THash_RipeMD128 : public THash_MD4 {
 public:
  static THashClass ClassInfo();
  static std::shared_ptr<THash> Create() { return std::shared_ptr<THash>(new THash_RipeMD128()); }
  THashClass ClassType() const override { return ClassInfo(); }
  std::string_view ReferenceData() const override;

 protected:
  THash_RipeMD128() = default;
  void CompressBlock(const uint8_t* block) override;
};

class THash_RipeMD256 : public THash_MD4 {
 public:
  static THashClass ClassInfo();
  static std::shared_ptr<THash> Create() { return std::shared_ptr<THash>(new THash_RipeMD256()); }
  THashClass ClassType() const override { return ClassInfo(); }
  std::string_view ReferenceData() const override;
  int32_t DigestLength() const override { return 32; }

 protected:
  THash_RipeMD256() = default;
  void InitState() override;
  void CompressBlock(const uint8_t* block) override;
};

}  // namespace sdb
