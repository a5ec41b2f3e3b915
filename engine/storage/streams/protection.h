// TProtection: the common base of the ciphers and hashes.
//
// A protection processes a buffer, a stream, a file or a text with one of five actions, and may
// be linked to another protection so that one call runs both: on the way in (every action but
// decrypt) the linked protection runs first, on decrypt it runs last, so a chain undoes itself.
// Protections are shared objects (std::shared_ptr): a protection lives while anything, a caller
// or a protection linked to it, holds a reference.  One protection is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// Raised for a circular link (no native code).
class EProtection : public ESDBException {
 public:
  explicit EProtection(const std::string& message) : ESDBException(Err::kNone, message) {}
};

// The actions of a protection, in their stored numbering.
enum class TPAction : uint8_t { kEncrypt = 0, kDecrypt = 1, kScramble = 2, kDigest = 3, kWipe = 4 };

// A set of actions, one bit per action number.
class TPActions {
 public:
  constexpr TPActions() = default;
  static constexpr TPActions All() { return TPActions(0x1F); }
  constexpr bool Contains(TPAction a) const { return bits_ & (1u << static_cast<int>(a)); }
  constexpr void Include(TPAction a) { bits_ |= uint8_t(1u << static_cast<int>(a)); }
  constexpr void Exclude(TPAction a) { bits_ &= uint8_t(~(1u << static_cast<int>(a))); }

 private:
  constexpr explicit TPActions(uint8_t bits) : bits_(bits) {}
  uint8_t bits_ = 0;
};

class TProtection {
 public:
  virtual ~TProtection() = default;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  // The protection that runs together with this one, or null.
  const std::shared_ptr<TProtection>& LinkedProtection() const { return linked_; }
  // Replaces the link.  Raises EProtection "Circular Protection detected, Protection Object is
  // invalid." when following the links from `link` reaches this protection (the old link is
  // then kept).
  void SetLinkedProtection(std::shared_ptr<TProtection> link);

  // Actions this protection performs itself; a refused action still passes through the links.
  TPActions AllowedActions = TPActions::All();

  // Overridden by ciphers and hashes.  The base passes each call on to the linked protection.
  virtual void BeginAction(TPAction action);
  virtual void EndAction(TPAction action);
  virtual void ProcessBlock(void* buffer, int32_t size, TPAction action);

  // Runs `action` over `size` bytes of `source` (the whole source from position 0 when size is
  // negative) in chunks of 4096 bytes, writing to `dest` (to the source itself when `dest` is
  // null; a digest writes nothing).  Nothing happens without a source.  A write that fails
  // raises EWriteError; EndAction runs also when a step raises.
  virtual void ProcessStream(std::iostream* source, std::iostream* dest, int64_t size,
                             TPAction action);
  // Runs `action` over the file `source`, writing `dest`.  The same file (as the file system
  // sees it), or a blank destination for any action but digest, processes the source in place.
  // Raises EStreamError ("Cannot open file <name>", "Cannot create file <name>") when a file
  // cannot be opened.
  virtual void ProcessFile(const std::string& source, const std::string& dest, TPAction action);
  // An empty text gives an empty result.  Decrypt reads `text` in the string format
  // `format_id` (-1 the default) and returns the plain bytes; every other action takes the
  // text's bytes and returns the result in the string format.  Raises EStringFormat for an
  // unknown format or a text the format refuses.
  virtual std::string ProcessString(std::string_view text, TPAction action,
                                    int32_t format_id = -1);
  // BeginAction, ProcessBlock, EndAction (also when ProcessBlock raises); returns `size`.
  virtual int32_t ProcessBuffer(void* buffer, int32_t size, TPAction action);

 protected:
  explicit TProtection(std::shared_ptr<TProtection> link = nullptr);

 private:
  std::shared_ptr<TProtection> linked_;
};

}  // namespace sdb
