// PPM coder, variant G: model, sub-allocator and carry-less range coder.
//
// Memory layout of the model block (all links are 32-bit offsets from `base_`, 0 = none):
//
//   base_ + align   text area: the symbols seen, growing upwards (raw successors point here)
//   units_start_    units area of 12-byte units: [units_start_, lo_unit_) symbol lists taken
//                   from below, [hi_unit_, end) contexts taken from above
//   end             one sentinel unit (never free) and one unit for the free-block list head
//
// Structures stored in units:
//   Context (12 bytes): NumStats u16, SummFreq u16, Stats u32, Suffix u32.  A context with one
//                       symbol keeps that State in place of SummFreq and Stats (bytes 2-7).
//   State   (6 bytes):  Symbol u8, Freq u8, Successor u32 (two u16 halves).
//   free block (12):    Stamp u16 (0xFFFF while gluing), NU u16, Next u32, Prev u32; in a
//                       free list only the first u32 (link to the next free block) is used.
#include "engine/storage/streams/ppm_coder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/storage/core/byte_coding.h"

namespace sdb {
namespace {

constexpr uint32_t kUnitSize = 12;
constexpr int kNumIndexes = 38;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr int kMaxOrder = 16;
constexpr uint32_t kVariant = 6;  // "G" counted from "A"
constexpr int kSeeRows = 43;
constexpr int kSeeColumns = 8;
constexpr unsigned kSeeHalf = 21;  // rows per half; the high-bit flag selects the half
constexpr uint32_t kTop = 1u << 24;
// Normalize ends with a range of at least this much, so dividing it by a total of up to 2^15 still
// leaves a step of one or more.
constexpr uint32_t kBot = 1u << 15;

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by the top four bits of the 14-bit probability that has just missed. A probability of
// 8527 gives 8527 >> 10 = 8 and so 4; a lower probability gives a larger or equal value.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The successor is split into halves so that the struct needs only 2-byte alignment. A uint32_t
// member would raise its size from 6 to 8 bytes, and two states would no longer fit a unit.
struct State {
  uint8_t symbol;
  uint8_t freq;
  uint16_t successor_low;
  uint16_t successor_high;
};
static_assert(sizeof(State) == 6);

struct Context {
  uint16_t num_stats;
  uint16_t summ_freq;
  uint32_t stats;
  uint32_t suffix;
};
static_assert(sizeof(Context) == kUnitSize);

// The stamp covers the same two bytes as num_stats of a context and as symbol and frequency of a
// list's first state. A context holds at most 256 symbols, and a state would need frequency 255 to
// read as 0xFFFF, so live units do not look free while gluing.
struct FreeNode {
  uint16_t stamp;
  uint16_t nu;
  uint32_t next;
  uint32_t prev;
};
static_assert(sizeof(FreeNode) == kUnitSize);

// An adaptive escape estimate: summ holds the estimate scaled by 2^shift, and count is the number
// of updates left until the scale is raised.
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
};

inline uint32_t Successor(const State* s) {
  return s->successor_low | (static_cast<uint32_t>(s->successor_high) << 16);
}
inline void SetSuccessor(State* s, uint32_t v) {
  s->successor_low = static_cast<uint16_t>(v);
  s->successor_high = static_cast<uint16_t>(v >> 16);
}
inline State* OneState(Context* c) { return reinterpret_cast<State*>(&c->summ_freq); }

// Doubling summ while raising shift keeps the estimate and makes it adapt more slowly. From shift
// 3 and count 4, the fourth call gives shift 4 and count 3 << 3 = 24. At shift 7 nothing changes
// any more, and the largest count, 3 << 6 = 192, still fits a byte.
inline void SeeUpdate(See* see) {
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ << 1);
    see->count = static_cast<uint8_t>(3 << see->shift++);
  }
}

// Static tables shared read-only by every model.
struct Tables {
  uint8_t indx2units[kNumIndexes];
  uint8_t units2indx[128];
  uint8_t ns2indx[256];
  uint8_t ns2bs_indx[256];
  uint8_t hb2flag[256];
  Tables() {
    // Block sizes rise by 1 unit up to 4, by 2 up to 12, by 3 up to 24 and by 4 up to 128.
    // units2indx rounds up: 5 units map to index 4, whose blocks have 6 units.
    unsigned k = 0;
    for (unsigned i = 0; i < kNumIndexes; ++i) {
      unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
      do {
        units2indx[k++] = static_cast<uint8_t>(i);
      } while (--step);
      indx2units[i] = static_cast<uint8_t>(k);
    }
    // Indexed by a symbol count less one, giving column offsets 0, 2, 4 and 6 for contexts with 1,
    // 2, 3 to 11, and 12 or more symbols.
    ns2bs_indx[0] = 0;
    ns2bs_indx[1] = 2;
    std::memset(ns2bs_indx + 2, 4, 9);
    std::memset(ns2bs_indx + 11, 6, 256 - 11);
    unsigned i = 0;
    for (; i < 3; ++i) ns2indx[i] = static_cast<uint8_t>(i);
    // After 0, 1 and 2 the values come in runs that grow by one: index 3 gives 3, indexes 4 and 5
    // give 4, indexes 6 to 8 give 5.
    for (unsigned m = i, step = 1; i < 256; ++i) {
      ns2indx[i] = static_cast<uint8_t>(m);
      if (--step == 0) step = (++m) - 2;
    }
    // Symbols from 0x40 up give 8, which BinSumm adds directly as a column offset and MakeEscFreq
    // tests as a yes or no.
    std::memset(hb2flag, 0, 0x40);
    std::memset(hb2flag + 0x40, 8, 0x100 - 0x40);
  }
};
const Tables& T() {
  static const Tables tables;
  return tables;
}

// Narrows the interval from low_ with width range_ for each coded symbol and writes out its
// leading bytes. Errors are latched in failed_, so the caller must test failed() before using the
// output.
class RangeEncoder {
 public:
  RangeEncoder(uint8_t* out, int32_t capacity, int32_t pos)
      : out_(out), capacity_(capacity), pos_(pos) {}
  void Encode(uint32_t start, uint32_t size, uint32_t total) {
    // A zero-width symbol or a total above the range would make the output undecodable.
    if (size == 0 || range_ < total) {
      failed_ = true;
      return;
    }
    range_ /= total;
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }
  // The total is fixed at 2^14, so a shift replaces the division. Normalize left at least 2^15 in
  // range_, hence the step is at least 2.
  void EncodeBin(uint32_t start, uint32_t size) {
    range_ >>= kTotBits;
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }
  // Writes the four bytes of low_, matching the four bytes the decoder loads ahead in its
  // constructor.
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }
  bool failed() const { return failed_; }
  int32_t pos() const { return pos_; }

 private:
  void Put(uint8_t b) {
    if (pos_ < capacity_)
      out_[pos_++] = b;
    else
      failed_ = true;
  }
  void Normalize() {
    // A byte leaves once both ends of the interval agree on it. If the range falls below 2^15
    // while they still differ, it is cut at the next multiple of 2^15, so no carry can reach bytes
    // already written. With low 0x12FFFFF0 and range 0x4000 the range becomes 0x10, and 0x12 goes
    // out.
    while ((low_ ^ (low_ + range_)) < kTop ||
           (range_ < kBot && ((range_ = (0u - low_) & (kBot - 1)), true))) {
      Put(static_cast<uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  uint8_t* out_;
  int32_t capacity_;
  int32_t pos_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  bool failed_ = false;
};

// Follows the encoder's low_ and range_ step by step, with code_ as the window on the input.
// GetThreshold or GetThresholdBin scales range_ down to one step, and Decode multiplies that step,
// so one Decode must follow each threshold that is acted on.
class RangeDecoder {
 public:
  RangeDecoder(const uint8_t* in, int32_t length, int32_t pos)
      : in_(in), length_(length), pos_(pos) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Next();
  }
  // Count within `total`; false when no encoder could have produced the state.
  bool GetThreshold(uint32_t total, uint32_t& count) {
    if (range_ < total) return false;
    range_ /= total;
    // The division drops a remainder, so damaged input can give a count at or above total. The
    // callers test for that.
    count = (code_ - low_) / range_;
    return true;
  }
  uint32_t GetThresholdBin() {
    range_ >>= kTotBits;
    // A zero range yields kBinScale, which is not below a stored probability, so the caller takes
    // the escape branch instead of dividing by zero.
    return range_ == 0 ? kBinScale : (code_ - low_) / range_;
  }
  void Decode(uint32_t start, uint32_t size) {
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }
  // Bytes asked for beyond the end of the input.  The decoder reads exactly the bytes the
  // encoder wrote, flush included, so any is a sign of a cut or damaged buffer.
  int32_t Overrun() const { return overrun_; }

 private:
  // Past the end of the input every byte reads as -1, setting all bits of the code.
  uint32_t Next() {
    if (pos_ < length_) return in_[pos_++];
    ++overrun_;
    return 0xFFFFFFFFu;
  }
  // Must stay the same as the encoder's loop, cut included. A differing range would put the two
  // sides out of step from that byte on.
  void Normalize() {
    while ((low_ ^ (low_ + range_)) < kTop ||
           (range_ < kBot && ((range_ = (0u - low_) & (kBot - 1)), true))) {
      code_ = (code_ << 8) | Next();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  const uint8_t* in_;
  int32_t length_;
  int32_t pos_;
  int32_t overrun_ = 0;
  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

// Bytes a decoder may read beyond its input before the buffer counts as cut short: a whole
// code word of set bits.  Past it every symbol is decoded from nothing but the fill, which
// would run on until the output is full however large the caller said it may be.
constexpr int32_t kMaxDecoderOverrun = 4;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

enum class Coded { kSymbol, kEnd, kError };

// The adaptive symbol model, used alike for coding and decoding. Contexts form a tree linked by
// suffix to the next shorter one. Coding starts at min_context_ and moves down the suffixes on
// each escape, while max_context_ stays at the start, so that UpdateModel can add the symbol to
// the contexts in between. Both directions must make the same updates in the same order, or their
// probabilities part.
class Model {
 public:
  Model(int max_order, uint32_t size)
      : tables_(T()), max_order_(static_cast<unsigned>(max_order)), size_(size) {}

  bool Allocate() {
    // The result is 1 to 4 and not 0, so no structure lies at offset 0, which stands for no link.
    // It is 4 for sizes in whole megabytes.
    align_offset_ = 4 - (size_ & 3);
    // Text and units, then the sentinel unit and the list-head unit used while gluing.
    base_.reset(static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(align_offset_) + size_ + 2 * kUnitSize, 1)));
    if (!base_) return false;
    Restart();
    return true;
  }

  Coded EncodeSymbol(RangeEncoder& rc, int symbol);
  const PPMCodingStats& stats() const { return stats_; }
  int DecodeSymbol(RangeDecoder& rc);  // symbol, -1 at the end of data, -2 on bad data

 private:
  uint8_t* Base() const { return base_.get(); }
  uint32_t Ref(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - Base());
  }
  Context* Ctx(uint32_t ref) const { return reinterpret_cast<Context*>(Base() + ref); }
  State* Stats(const Context* c) const { return reinterpret_cast<State*>(Base() + c->stats); }
  Context* Suffix(const Context* c) const { return Ctx(c->suffix); }
  FreeNode* Node(uint32_t ref) const { return reinterpret_cast<FreeNode*>(Base() + ref); }
  uint32_t I2U(unsigned indx) const { return tables_.indx2units[indx]; }
  unsigned U2I(unsigned nu) const { return tables_.units2indx[nu - 1]; }
  static uint32_t U2B(uint32_t nu) { return nu * kUnitSize; }

  // The link takes the first four bytes of the block, so whatever the caller still needs from
  // there must be copied out first.
  void InsertNode(void* node, unsigned indx) {
    *static_cast<uint32_t*>(node) = free_list_[indx];
    free_list_[indx] = Ref(node);
  }
  void* RemoveNode(unsigned indx) {
    auto* node = reinterpret_cast<uint32_t*>(Base() + free_list_[indx]);
    free_list_[indx] = *node;
    return node;
  }
  void SplitBlock(void* ptr, unsigned old_indx, unsigned new_indx);
  void GlueFreeBlocks();
  void* AllocUnitsRare(unsigned indx);
  void* AllocUnits(unsigned indx);
  void* ShrinkUnits(void* old_ptr, unsigned old_nu, unsigned new_nu);

  void Restart();
  Context* CreateSuccessors(bool skip);
  void UpdateModel();
  void Rescale();
  See* MakeEscFreq(unsigned num_masked, uint32_t& esc_freq);
  void NextContext();
  void Update1();
  void Update1_0();
  void UpdateBin();
  void Update2();
  uint16_t* BinSumm();
  // Masks every symbol of min_context_ (a context of several states) after an escape from
  // it; `last` is its last state.
  void MaskAllSymbols(State* last);

  const Tables& tables_;
  unsigned max_order_;
  uint32_t size_;
  uint32_t align_offset_ = 0;
  std::unique_ptr<uint8_t, FreeDeleter> base_;
  uint8_t* text_ = nullptr;
  uint8_t* units_start_ = nullptr;
  uint8_t* lo_unit_ = nullptr;
  uint8_t* hi_unit_ = nullptr;
  // Searches without a larger free block that may still pass before the free blocks are glued
  // again.
  uint32_t glue_count_ = 0;
  uint32_t free_list_[kNumIndexes] = {};

  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  // How many orders the current context lies below the model order; each escape step to a suffix
  // adds one.
  unsigned order_fall_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  unsigned hi_bits_flag_ = 0;
  int32_t run_length_ = 0;
  int32_t init_rl_ = 0;

  uint16_t bin_summ_[128][16] = {};
  See see_[kSeeRows][kSeeColumns] = {};
  See dummy_see_ = {};
  // 0xFF for symbols still possible and 0 for those ruled out by escapes, so the encoder can apply
  // it to a frequency with a plain AND.
  uint8_t char_mask_[256] = {};
  PPMCodingStats stats_;
  bool started_ = false;
};

// Keeps the front of the block and frees the rest in one or two pieces. Cutting 6 units down to 1
// leaves 5, a size no list has, so 4 units go to index 3 and the last one to index 0. The index nu
// - k - 1 works because the first four lists hold index + 1 units.
void Model::SplitBlock(void* ptr, unsigned old_indx, unsigned new_indx) {
  unsigned nu = I2U(old_indx) - I2U(new_indx);
  uint8_t* p = static_cast<uint8_t*>(ptr) + U2B(I2U(new_indx));
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    unsigned k = I2U(--i);
    InsertNode(p + U2B(k), nu - k - 1);
  }
  InsertNode(p, i);
}

// Joins neighbouring free blocks so that larger requests can be served again.
void Model::GlueFreeBlocks() {
  uint8_t* end = Base() + align_offset_ + size_;
  const uint32_t head = Ref(end + kUnitSize);
  FreeNode* h = Node(head);
  h->stamp = 0;
  h->next = h->prev = head;
  reinterpret_cast<FreeNode*>(end)->stamp = 0;  // sentinel: never free
  // The gap between the two areas may hold old bytes that look like a stamp. When there is no gap,
  // lo_unit_ is the first live context, whose num_stats must not be overwritten.
  if (lo_unit_ != hi_unit_) reinterpret_cast<FreeNode*>(lo_unit_)->stamp = 0;
  glue_count_ = 255;
  stats_.glues++;

  // The free lists are emptied into one doubly linked list, so that a block can be taken out from
  // the middle when its left neighbour absorbs it.
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    while (free_list_[i] != 0) {
      uint32_t ref = free_list_[i];
      free_list_[i] = *reinterpret_cast<uint32_t*>(Base() + ref);
      FreeNode* n = Node(ref);
      n->stamp = 0xFFFF;
      n->nu = static_cast<uint16_t>(I2U(i));
      n->next = h->next;
      n->prev = head;
      Node(h->next)->prev = ref;
      h->next = ref;
    }
  }
  for (uint32_t ref = h->next; ref != head; ref = Node(ref)->next) {
    FreeNode* n = Node(ref);
    for (;;) {
      FreeNode* n1 = Node(ref + U2B(n->nu));
      // nu has 16 bits, so a merge that would reach 0x10000 units is left undone. Otherwise free
      // neighbours of 4 and 6 units become one of 10, and the loop tries the unit after them.
      if (n1->stamp != 0xFFFF || static_cast<uint32_t>(n->nu) + n1->nu >= 0x10000) break;
      Node(n1->prev)->next = n1->next;
      Node(n1->next)->prev = n1->prev;
      n1->stamp = 0;
      n->nu = static_cast<uint16_t>(n->nu + n1->nu);
    }
  }
  while (h->next != head) {
    uint32_t ref = h->next;
    FreeNode* n = Node(ref);
    Node(n->prev)->next = n->next;
    Node(n->next)->prev = n->prev;
    unsigned nu = n->nu;
    // The largest list holds 128 units, so longer runs are cut: 133 units give one block of 128
    // and then 5, which is stored as 4 and 1. The size is held in nu because InsertNode overwrites
    // the node's stamp and size.
    for (; nu > 128; nu -= 128, ref += U2B(128)) InsertNode(Base() + ref, kNumIndexes - 1);
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
      unsigned k = nu - I2U(--i);
      InsertNode(Base() + ref + U2B(nu - k), k - 1);
    }
    InsertNode(Base() + ref, i);
  }
}

void* Model::AllocUnitsRare(unsigned indx) {
  // Tries gluing first, then the smallest larger block, and last the free space below
  // units_start_. Null means that none of them helped; the model is then restarted.
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    if (free_list_[indx] != 0) return RemoveNode(indx);
  }
  unsigned i = indx;
  do {
    if (++i == kNumIndexes) {
      uint32_t bytes = U2B(I2U(indx));
      glue_count_--;
      // The units area grows down towards the text. The strict comparison keeps text_ below
      // units_start_ after the loan.
      if (static_cast<uint32_t>(units_start_ - text_) > bytes) {
        units_start_ -= bytes;
        return units_start_;
      }
      return nullptr;
    }
  } while (free_list_[i] == 0);
  void* block = RemoveNode(i);
  SplitBlock(block, i, indx);
  return block;
}

// An exact free block comes first, then the untouched gap between the areas. The slow search runs
// when both fail.
void* Model::AllocUnits(unsigned indx) {
  if (free_list_[indx] != 0) return RemoveNode(indx);
  uint32_t bytes = U2B(I2U(indx));
  if (bytes <= static_cast<uint32_t>(hi_unit_ - lo_unit_)) {
    void* block = lo_unit_;
    lo_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(indx);
}

// Copying into a free block of the right size avoids splitting the old one. The result may be
// another address, so the caller has to store it again.
void* Model::ShrinkUnits(void* old_ptr, unsigned old_nu, unsigned new_nu) {
  unsigned i0 = U2I(old_nu);
  unsigned i1 = U2I(new_nu);
  if (i0 == i1) return old_ptr;
  if (free_list_[i1] != 0) {
    void* block = RemoveNode(i1);
    std::memcpy(block, old_ptr, U2B(new_nu));
    InsertNode(old_ptr, i0);
    return block;
  }
  SplitBlock(old_ptr, i0, i1);
  return old_ptr;
}

// Initial model: the order-0 context with every symbol at frequency 1 and above it one context
// per order up to the model order, each holding symbol 0 (the model starts as if preceded by
// zero bytes).
void Model::Restart() {
  if (started_) stats_.restarts++;
  started_ = true;
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = Base() + align_offset_;
  hi_unit_ = text_ + size_;
  // About seven eighths of the memory go to units, in whole units. For 1 MB that is 1048576 / 8 /
  // 12 = 10922, times 7 times 12 = 917448 bytes, leaving 131128 for the text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  run_length_ = init_rl_ = -static_cast<int32_t>(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;
  init_esc_ = 0;
  hi_bits_flag_ = 0;

  hi_unit_ -= kUnitSize;
  Context* root = reinterpret_cast<Context*>(hi_unit_);
  root->suffix = 0;
  root->num_stats = 256;
  // The 256 symbols count 1 each, and the extra 1 is the share of the escape that ends the data.
  root->summ_freq = 256 + 1;
  State* stats = reinterpret_cast<State*>(lo_unit_);
  // 256 states of 6 bytes take 1536 bytes, which is 128 units.
  lo_unit_ += U2B(256 / 2);
  root->stats = Ref(stats);
  for (unsigned i = 0; i < 256; ++i) {
    stats[i].symbol = static_cast<uint8_t>(i);
    stats[i].freq = 1;
    SetSuccessor(&stats[i], 0);
  }
  found_state_ = stats;

  Context* c = root;
  State* zero = &stats[0];
  for (unsigned order = 1; order <= max_order_; ++order) {
    hi_unit_ -= kUnitSize;
    Context* child = reinterpret_cast<Context*>(hi_unit_);
    child->num_stats = 1;
    State* s = OneState(child);
    s->symbol = 0;
    s->freq = 1;
    SetSuccessor(s, 0);
    child->suffix = Ref(c);
    SetSuccessor(zero, Ref(child));
    zero = s;
    c = child;
  }
  SetSuccessor(zero, Ref(c));  // after a zero the top context is again all zeros
  min_context_ = max_context_ = c;
  order_fall_ = 0;

  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 8; ++k) {
      // The higher the lone symbol's frequency, the nearer its starting probability is to
      // certainty. With k = 0, frequency 1 gives 16384 - 15581 / 2 = 8594 and frequency 128 gives
      // 16384 - 15581 / 129 = 16264.
      auto value = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
      bin_summ_[i][k] = value;
      bin_summ_[i][k + 8] = value;
    }
  for (unsigned i = 0; i < kSeeRows; ++i)
    for (unsigned k = 0; k < kSeeColumns; ++k) {
      See& s = see_[i][k];
      s.shift = kPeriodBits - 4;
      // Row 0 starts with an estimate of 10, stored as 10 << 3 = 80, and row 20 with 110. The
      // second half of the rows repeats the first.
      s.summ = static_cast<uint16_t>((5 * (i % kSeeHalf) + 10) << s.shift);
      s.count = 4;
    }
  // With this shift SeeUpdate leaves the entry alone.
  dummy_see_.shift = kPeriodBits;
  dummy_see_.summ = 0;
  dummy_see_.count = 64;
}

// Turns a raw text pointer into real contexts, one for each state on the suffix path that still
// holds that pointer. With skip, found_state_ is left out and the caller links it. Returns the
// longest context, or null when memory ran out; a half-built chain is then discarded by the
// caller's Restart.
Context* Model::CreateSuccessors(bool skip) {
  Context* c = min_context_;
  const uint32_t up_branch = Successor(found_state_);
  State* ps[kMaxOrder + 1];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;
  while (c->suffix != 0) {
    c = Suffix(c);
    State* s;
    if (c->num_stats != 1) {
      // The search has no end test. It relies on a symbol of a longer context also being present
      // in its suffix.
      for (s = Stats(c); s->symbol != found_state_->symbol; ++s) {
      }
    } else {
      s = OneState(c);
    }
    uint32_t successor = Successor(s);
    // A successor other than the raw pointer is an existing context, which becomes the suffix of
    // the new chain, or the result itself if no state was collected.
    if (successor != up_branch) {
      c = Ctx(successor);
      if (num_ps == 0) return c;
      break;
    }
    ps[num_ps++] = s;
  }

  // The new contexts hold one symbol, the text byte that followed the string, and their successor
  // is the raw pointer one byte further on.
  State up_state;
  up_state.symbol = Base()[up_branch];
  SetSuccessor(&up_state, up_branch + 1);
  if (c->num_stats == 1) {
    up_state.freq = OneState(c)->freq;
  } else {
    State* s;
    for (s = Stats(c); s->symbol != up_state.symbol; ++s) {
    }
    // Scales the symbol's weight in the shorter context to a starting frequency. With frequency
    // 21, total 40 and 5 symbols, cf is 20 and s0 is 15, so add is (40 + 45 - 1) / 30 = 2 and the
    // new frequency 3.
    uint32_t cf = s->freq - 1u;
    uint32_t s0 = c->summ_freq - c->num_stats - cf;
    uint32_t add = (2 * cf <= s0) ? (5 * cf > s0 ? 1u : 0u)
                                  : (s0 == 0 ? kMaxFreq : (2 * cf + 3 * s0 - 1) / (2 * s0));
    if (add > kMaxFreq) add = kMaxFreq;
    up_state.freq = static_cast<uint8_t>(1 + add);
  }

  // Works from the shortest context to the longest, since each new one is the suffix of the next.
  do {
    Context* c1;
    if (hi_unit_ != lo_unit_) {
      hi_unit_ -= kUnitSize;
      c1 = reinterpret_cast<Context*>(hi_unit_);
    } else if (free_list_[0] != 0) {
      c1 = static_cast<Context*>(RemoveNode(0));
    } else {
      c1 = static_cast<Context*>(AllocUnitsRare(0));
      if (c1 == nullptr) return nullptr;
    }
    c1->num_stats = 1;
    *OneState(c1) = up_state;
    c1->suffix = Ref(c);
    SetSuccessor(ps[--num_ps], Ref(c1));
    c = c1;
  } while (num_ps != 0);
  return c;
}

void Model::UpdateModel() {
  uint32_t f_successor = Successor(found_state_);
  // The symbol is also strengthened in the next shorter context while its frequency here is below
  // 31: by 1 in a single-symbol context, up to 32, or by 2 in a list.
  if (found_state_->freq < kMaxFreq / 4 && min_context_->suffix != 0) {
    Context* c = Suffix(min_context_);
    if (c->num_stats == 1) {
      State* s = OneState(c);
      if (s->freq < 32) s->freq++;
    } else {
      State* s = Stats(c);
      if (s->symbol != found_state_->symbol) {
        do {
          ++s;
        } while (s->symbol != found_state_->symbol);
        if (s[0].freq >= s[-1].freq) {
          std::swap(s[0], s[-1]);
          --s;
        }
      }
      if (s->freq < kMaxFreq - 9) {
        s->freq = static_cast<uint8_t>(s->freq + 2);
        c->summ_freq = static_cast<uint16_t>(c->summ_freq + 2);
      }
    }
  }

  // At the full order no longer context can be added; the raw successor is just replaced by a real
  // one.
  if (order_fall_ == 0) {
    min_context_ = max_context_ = CreateSuccessors(true);
    if (min_context_ == nullptr) {
      Restart();
      return;
    }
    SetSuccessor(found_state_, Ref(min_context_));
    return;
  }

  *text_++ = found_state_->symbol;
  // The offset after the appended byte serves as raw successor for the states added below, until
  // CreateSuccessors resolves it.
  uint32_t successor = Ref(text_);
  if (text_ >= units_start_) {
    Restart();
    return;
  }

  if (f_successor != 0) {
    // Text lies below the units, so an offset up to the text end is a raw pointer and a higher one
    // is a context.
    if (f_successor <= successor) {  // a raw successor in the text: build its contexts now
      Context* cs = CreateSuccessors(false);
      if (cs == nullptr) {
        Restart();
        return;
      }
      f_successor = Ref(cs);
    }
    // Once the next context is back at the full order, the new states link straight to it. They
    // need no text pointer, so the byte just appended is taken back when there are states to add.
    if (--order_fall_ == 0) {
      successor = f_successor;
      text_ -= (max_context_ != min_context_) ? 1 : 0;
    }
  } else {
    SetSuccessor(found_state_, successor);
    f_successor = Ref(min_context_);
  }

  const unsigned ns = min_context_->num_stats;
  const uint32_t s0 = min_context_->summ_freq - ns - (found_state_->freq - 1u);

  for (Context* c = max_context_; c != min_context_; c = Suffix(c)) {
    unsigned ns1 = c->num_stats;
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {  // the list is full: grow it by one unit
        unsigned old_nu = ns1 >> 1;
        unsigned i = U2I(old_nu);
        // Two states fill a unit, but a block moves only when its size class changes. Going from 8
        // symbols to 9 needs a larger block, while going from 10 to 11 stays in the block of 6
        // units.
        if (i != U2I(old_nu + 1)) {
          void* block = AllocUnits(i + 1);
          if (block == nullptr) {
            Restart();
            return;
          }
          void* old_block = Stats(c);
          std::memcpy(block, old_block, U2B(old_nu));
          InsertNode(old_block, i);
          c->stats = Ref(block);
        }
      }
      // Contexts with few symbols compared with min_context_ get extra escape weight. With ns 20,
      // ns1 4 and a total of 20, both conditions hold and the total becomes 23.
      c->summ_freq =
          static_cast<uint16_t>(c->summ_freq + (2 * ns1 < ns ? 1 : 0) +
                                2 * ((4 * ns1 <= ns ? 1 : 0) & (c->summ_freq <= 8 * ns1 ? 1 : 0)));
    } else {
      // The lone state lies in the bytes of summ_freq and stats, so it has to be copied out before
      // either is written.
      State* s = static_cast<State*>(AllocUnits(0));
      if (s == nullptr) {
        Restart();
        return;
      }
      *s = *OneState(c);
      c->stats = Ref(s);
      if (s->freq < kMaxFreq / 4 - 1)
        s->freq = static_cast<uint8_t>(s->freq << 1);
      else
        s->freq = kMaxFreq - 4;
      c->summ_freq = static_cast<uint16_t>(s->freq + init_esc_ + (ns > 3 ? 1 : 0));
    }
    // Estimates the new symbol's first frequency from its weight in min_context_. With frequency
    // 5, s0 28 and a total of 12, cf is 2 * 5 * 18 = 180 and sf 40. As 180 is below 240 but not
    // below 160, the frequency is 3 and the total 15.
    uint32_t cf = 2 * static_cast<uint32_t>(found_state_->freq) * (c->summ_freq + 6u);
    uint32_t sf = s0 + c->summ_freq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      c->summ_freq = static_cast<uint16_t>(c->summ_freq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      c->summ_freq = static_cast<uint16_t>(c->summ_freq + cf);
    }
    State* s = Stats(c) + ns1;
    SetSuccessor(s, successor);
    s->symbol = found_state_->symbol;
    s->freq = static_cast<uint8_t>(cf);
    c->num_stats = static_cast<uint16_t>(ns1 + 1);
  }
  max_context_ = min_context_ = Ctx(f_successor);
}

// Moves the found state to the front, halves the frequencies while keeping the list in falling
// order, and rebuilds the total. found_state_ is set anew because states, and perhaps the whole
// list, have moved.
void Model::Rescale() {
  State* stats = Stats(min_context_);
  State* s = found_state_;
  {
    State tmp = *s;
    for (; s != stats; --s) s[0] = s[-1];
    *s = tmp;
  }
  unsigned esc_freq = min_context_->summ_freq - s->freq;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  // Below the full order frequencies round up, so 1 stays 1 and no symbol is dropped. Longer
  // contexts depend on this, since searches in a suffix have no end test. At the full order a
  // frequency of 1 may fall to 0.
  unsigned adder = order_fall_ != 0 ? 1 : 0;
  s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
  unsigned sum_freq = s->freq;

  unsigned i = min_context_->num_stats - 1u;
  do {
    esc_freq -= (++s)->freq;
    s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
    sum_freq += s->freq;
    if (s[0].freq > s[-1].freq) {
      State* s1 = s;
      State tmp = *s1;
      do {
        s1[0] = s1[-1];
      } while (--s1 != stats && tmp.freq > s1[-1].freq);
      *s1 = tmp;
    }
  } while (--i);

  // Sorting has put the zero frequencies last. i is 0 here and counts them; the count is added to
  // the escape share.
  if (s->freq == 0) {
    unsigned num_stats = min_context_->num_stats;
    do {
      i++;
    } while ((--s)->freq == 0);
    esc_freq += i;
    min_context_->num_stats = static_cast<uint16_t>(min_context_->num_stats - i);
    // One symbol left: the context goes back to holding its state inline. Frequency and escape
    // share are halved together, so 64 with escape 5 becomes 32 with 2 and then 16 with 1. The
    // state is copied first because freeing the list overwrites its start.
    if (min_context_->num_stats == 1) {
      State tmp = *stats;
      do {
        tmp.freq = static_cast<uint8_t>(tmp.freq - (tmp.freq >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      InsertNode(stats, U2I((num_stats + 1) >> 1));
      *(found_state_ = OneState(min_context_)) = tmp;
      return;
    }
    unsigned n0 = (num_stats + 1) >> 1;
    unsigned n1 = (min_context_->num_stats + 1u) >> 1;
    if (n0 != n1) min_context_->stats = Ref(ShrinkUnits(stats, n0, n1));
  }
  min_context_->summ_freq = static_cast<uint16_t>(sum_freq + esc_freq - (esc_freq >> 1));
  found_state_ = Stats(min_context_);
}

// Secondary escape estimation: 21 rows by the number of unmasked symbols, doubled by the
// high-bit flag of the previous symbol, and 8 columns by three properties of the context.
See* Model::MakeEscFreq(unsigned num_masked, uint32_t& esc_freq) {
  Context* mc = min_context_;
  unsigned non_masked = mc->num_stats - num_masked;
  // The order-0 context holds all 256 symbols, so an escape from it can mean just the end of data
  // and gets the fixed weight 1.
  if (mc->num_stats != 256 && mc->suffix != 0) {
    // 5 or 6 unmasked symbols share row 4, and 157 or more share row 20 through the limit below.
    unsigned row = tables_.ns2indx[non_masked - 1];
    if (row > kSeeHalf - 1) row = kSeeHalf - 1;
    if (hi_bits_flag_ != 0) row += kSeeHalf;
    const int suffix_extra = static_cast<int>(Suffix(mc)->num_stats) - mc->num_stats;
    unsigned column = (static_cast<int>(non_masked) < suffix_extra ? 1u : 0u) +
                      2u * (mc->summ_freq < 11u * mc->num_stats ? 1u : 0u) +
                      4u * (num_masked > non_masked ? 1u : 0u);
    See* see = &see_[row][column];
    // The estimate is taken out of summ here; after an escape the caller adds the coded total
    // back, which raises later estimates. A zero estimate is coded as 1, as an escape of no width
    // could not be coded.
    unsigned r = see->summ >> see->shift;
    see->summ = static_cast<uint16_t>(see->summ - r);
    esc_freq = r + (r == 0 ? 1 : 0);
    return see;
  }
  esc_freq = 1;
  return &dummy_see_;
}

// Must run before found_state_ changes, since it still names the previous symbol, whose high-bit
// flag picks the column half. The suffix exists because the order-0 context has 256 symbols and is
// not coded this way.
uint16_t* Model::BinSumm() {
  State* s = OneState(min_context_);
  hi_bits_flag_ = tables_.hb2flag[found_state_->symbol];
  return &bin_summ_[s->freq - 1][prev_success_ +
                                 tables_.ns2bs_indx[Suffix(min_context_)->num_stats - 1] +
                                 hi_bits_flag_];
}

void Model::NextContext() {
  Context* c = Ctx(Successor(found_state_));
  // An offset above the text is a context that already exists, so at the full order the model
  // steps on without an update.
  if (order_fall_ == 0 && reinterpret_cast<uint8_t*>(c) > text_)
    min_context_ = max_context_ = c;
  else
    UpdateModel();
}

void Model::MaskAllSymbols(State* last) {
  std::memset(char_mask_, 0xFF, sizeof(char_mask_));
  char_mask_[last->symbol] = 0;
  unsigned i = min_context_->num_stats - 1u;
  do {
    char_mask_[(--last)->symbol] = 0;
  } while (--i);
}

// Used for states after the first, so s[-1] exists. A state that overtakes its neighbour moves up
// one place.
void Model::Update1() {
  State* s = found_state_;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  if (s[0].freq > s[-1].freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->freq > kMaxFreq) Rescale();
  }
  NextContext();
}

void Model::Update1_0() {
  // Judged on the counts before they are raised: frequency 20 of 39 is more than half and gives 1.
  prev_success_ = (2u * found_state_->freq > min_context_->summ_freq) ? 1 : 0;
  run_length_ += static_cast<int32_t>(prev_success_);
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  found_state_->freq = static_cast<uint8_t>(found_state_->freq + 4);
  if (found_state_->freq > kMaxFreq) Rescale();
  NextContext();
}

void Model::UpdateBin() {
  // The limit of 128 keeps freq - 1 inside the 128 rows of bin_summ_.
  found_state_->freq =
      static_cast<uint8_t>(found_state_->freq + (found_state_->freq < 128 ? 1 : 0));
  prev_success_ = 1;
  run_length_++;
  NextContext();
}

// Follows an escape, so it goes to UpdateModel directly: the longer contexts that lacked the
// symbol must receive it.
void Model::Update2() {
  State* s = found_state_;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  min_context_->summ_freq = static_cast<uint16_t>(min_context_->summ_freq + 4);
  if (s->freq > kMaxFreq) Rescale();
  run_length_ = init_rl_;
  UpdateModel();
}

// Codes the symbol in the longest context that has it, with an escape for each context tried
// before. A symbol of -1 matches no byte, so it escapes through the order-0 context as well and
// ends in kEnd.
Coded Model::EncodeSymbol(RangeEncoder& rc, int symbol) {
  if (min_context_->num_stats != 1) {
    State* s = Stats(min_context_);
    if (s->symbol == symbol) {
      rc.Encode(0, s->freq, min_context_->summ_freq);
      found_state_ = s;
      Update1_0();
      return rc.failed() ? Coded::kError : Coded::kSymbol;
    }
    prev_success_ = 0;
    uint32_t sum = s->freq;
    unsigned i = min_context_->num_stats - 1u;
    do {
      if ((++s)->symbol == symbol) {
        rc.Encode(sum, s->freq, min_context_->summ_freq);
        found_state_ = s;
        Update1();
        return rc.failed() ? Coded::kError : Coded::kSymbol;
      }
      sum += s->freq;
    } while (--i);
    hi_bits_flag_ = tables_.hb2flag[found_state_->symbol];
    MaskAllSymbols(s);
    rc.Encode(sum, min_context_->summ_freq - sum, min_context_->summ_freq);
  } else {
    uint16_t* prob = BinSumm();
    State* s = OneState(min_context_);
    if (s->symbol == symbol) {
      // The old probability is coded and then adapted, as in the decoder. 8594 rises by 128 - 67
      // to 8655 on a hit and falls by 67 to 8527 on a miss. Rounding stops the rise at 16352 and
      // the fall at 95, so both outcomes keep some width.
      rc.EncodeBin(0, *prob);
      *prob = static_cast<uint16_t>(*prob + (1 << kIntBits) -
                                    ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
      found_state_ = s;
      UpdateBin();
      return rc.failed() ? Coded::kError : Coded::kSymbol;
    }
    rc.EncodeBin(*prob, kBinScale - *prob);
    *prob = static_cast<uint16_t>(*prob - ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
    init_esc_ = kExpEscape[*prob >> 10];
    std::memset(char_mask_, 0xFF, sizeof(char_mask_));
    char_mask_[s->symbol] = 0;
    prev_success_ = 0;
  }
  for (;;) {
    if (rc.failed()) return Coded::kError;
    // A suffix holds the symbols of the longer context too, so an equal count means it has nothing
    // new. Such contexts are passed over without coding an escape.
    const unsigned num_masked = min_context_->num_stats;
    do {
      order_fall_++;
      if (min_context_->suffix == 0) return Coded::kEnd;
      min_context_ = Suffix(min_context_);
    } while (min_context_->num_stats == num_masked);

    uint32_t esc_freq = 0;
    See* see = MakeEscFreq(num_masked, esc_freq);
    State* s = Stats(min_context_);
    uint32_t sum = 0;
    unsigned i = min_context_->num_stats;
    do {
      const int cur = s->symbol;
      if (cur == symbol) {
        // The symbol's start is the sum so far, but the total also needs the unmasked symbols
        // after it, so the scan runs on to the end of the list.
        const uint32_t low = sum;
        State* s1 = s;
        do {
          sum += s->freq & char_mask_[s->symbol];
          ++s;
        } while (--i);
        rc.Encode(low, s1->freq, sum + esc_freq);
        SeeUpdate(see);
        found_state_ = s1;
        Update2();
        return rc.failed() ? Coded::kError : Coded::kSymbol;
      }
      sum += s->freq & char_mask_[cur];
      char_mask_[cur] = 0;
      ++s;
    } while (--i);
    rc.Encode(sum, esc_freq, sum + esc_freq);
    see->summ = static_cast<uint16_t>(see->summ + sum + esc_freq);
  }
}

// Mirrors EncodeSymbol with the same updates. Returned symbols are copied before the update,
// because that can move or free the state they were read from.
int Model::DecodeSymbol(RangeDecoder& rc) {
  if (min_context_->num_stats != 1) {
    State* s = Stats(min_context_);
    uint32_t count = 0;
    if (!rc.GetThreshold(min_context_->summ_freq, count)) return -2;
    uint32_t hi_cnt = s->freq;
    if (count < hi_cnt) {
      rc.Decode(0, s->freq);
      found_state_ = s;
      const int symbol = s->symbol;
      Update1_0();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = min_context_->num_stats - 1u;
    do {
      if ((hi_cnt += (++s)->freq) > count) {
        rc.Decode(hi_cnt - s->freq, s->freq);
        found_state_ = s;
        const int symbol = s->symbol;
        Update1();
        return symbol;
      }
    } while (--i);
    // A count beyond the total is a state the encoder does not produce.
    if (count >= min_context_->summ_freq) return -2;
    hi_bits_flag_ = tables_.hb2flag[found_state_->symbol];
    rc.Decode(hi_cnt, min_context_->summ_freq - hi_cnt);
    MaskAllSymbols(s);
  } else {
    uint16_t* prob = BinSumm();
    if (rc.GetThresholdBin() < *prob) {
      rc.Decode(0, *prob);
      *prob = static_cast<uint16_t>(*prob + (1 << kIntBits) -
                                    ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
      found_state_ = OneState(min_context_);
      const int symbol = found_state_->symbol;
      UpdateBin();
      return symbol;
    }
    rc.Decode(*prob, kBinScale - *prob);
    *prob = static_cast<uint16_t>(*prob - ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
    init_esc_ = kExpEscape[*prob >> 10];
    std::memset(char_mask_, 0xFF, sizeof(char_mask_));
    char_mask_[OneState(min_context_)->symbol] = 0;
    prev_success_ = 0;
  }
  State* ps[256];
  for (;;) {
    const unsigned num_masked = min_context_->num_stats;
    do {
      order_fall_++;
      if (min_context_->suffix == 0) return -1;
      min_context_ = Suffix(min_context_);
    } while (min_context_->num_stats == num_masked);

    uint32_t hi_cnt = 0;
    State* s = Stats(min_context_);
    unsigned i = 0;
    // Collects the unmasked states until the expected number is found; left stops the scan at the
    // end of the list. A shortfall means that the masks and the context do not agree.
    const unsigned num = min_context_->num_stats - num_masked;
    unsigned left = min_context_->num_stats;
    do {
      if (char_mask_[s->symbol] != 0) {
        hi_cnt += s->freq;
        ps[i++] = s;
      }
      ++s;
    } while (i != num && --left != 0);
    if (i != num) return -2;

    uint32_t freq_sum = 0;
    See* see = MakeEscFreq(num_masked, freq_sum);
    freq_sum += hi_cnt;
    uint32_t count = 0;
    if (!rc.GetThreshold(freq_sum, count)) return -2;
    if (count < hi_cnt) {
      State** pps = ps;
      // Finds the state whose share covers count. With frequencies 3, 5 and 2 and a count of 6,
      // the sum passes 6 at the second state, which is then decoded with start 3 and size 5.
      for (hi_cnt = 0; (hi_cnt += (*pps)->freq) <= count; ++pps) {
      }
      s = *pps;
      rc.Decode(hi_cnt - s->freq, s->freq);
      SeeUpdate(see);
      found_state_ = s;
      const int symbol = s->symbol;
      Update2();
      return symbol;
    }
    if (count >= freq_sum) return -2;
    rc.Decode(hi_cnt, freq_sum - hi_cnt);
    see->summ = static_cast<uint16_t>(see->summ + freq_sum);
    do {
      char_mask_[ps[--i]->symbol] = 0;
    } while (i != 0);
  }
}

// Order and memory are stored less one to fit 4 and 8 bits. Order 5 with 16 MB gives 0x6000 | 0xF0
// | 4 = 0x60F4.
uint32_t HeaderWord(int order, int memory_mb) {
  return (kVariant << 12) | (static_cast<uint32_t>(memory_mb - 1) << 4) |
         static_cast<uint32_t>(order - 1);
}

}  // namespace

// Entry 0 of the tables only fills the place of mode 0. For a mode outside 1 to 9 the outputs are
// left as they were.
bool PPMModeParameters(int mode, int& order, int& memory_mb) {
  static constexpr int kOrder[10] = {0, 2, 3, 4, 5, 7, 8, 10, 13, 16};
  static constexpr int kMemory[10] = {0, 2, 3, 7, 16, 22, 25, 40, 100, 100};
  if (mode < 1 || mode > 9) return false;
  order = kOrder[mode];
  memory_mb = kMemory[mode];
  return true;
}

// Returns the bytes written, the 4 header bytes included, or 0 on failure. Empty input is valid
// and yields the header, the end mark and the flushed bytes.
int32_t PPMCompressBuffer(const uint8_t* in, int32_t in_length, uint8_t* out, int32_t out_capacity,
                          int order, int memory_mb, PPMCodingStats* stats) {
  if (order < 1 || order > kMaxOrder || memory_mb < 1 || memory_mb > 256 || out == nullptr ||
      out_capacity < 4 || in_length < 0 || (in_length > 0 && in == nullptr))
    return 0;
  const uint32_t header = HeaderWord(order, memory_mb);
  StoreLE<uint32_t>(out, header);
  auto model = std::make_unique<Model>(order, static_cast<uint32_t>(memory_mb) << 20);
  if (!model->Allocate()) return 0;
  RangeEncoder rc(out, out_capacity, 4);
  for (int32_t i = 0; i < in_length; ++i)
    if (model->EncodeSymbol(rc, in[i]) != Coded::kSymbol) return 0;
  if (model->EncodeSymbol(rc, -1) != Coded::kEnd) return 0;
  if (stats != nullptr) *stats = model->stats();
  rc.Flush();
  if (rc.failed()) return 0;
  return rc.pos();
}

// Returns the number of decoded bytes. 0 stands for failure and also for data that holds no bytes.
int32_t PPMDecompressBuffer(const uint8_t* in, int32_t in_length, uint8_t* out,
                            int32_t out_capacity, PPMCodingStats* stats) {
  if (in == nullptr || in_length < 4 || out == nullptr || out_capacity < 0) return 0;
  const uint32_t header = LoadLE<uint32_t>(in);
  // The shift keeps the upper half of the word as well, so stray bits there are refused too.
  if ((header >> 12) != kVariant) return 0;
  const int order = static_cast<int>(header & 0xF) + 1;
  const int memory_mb = static_cast<int>((header >> 4) & 0xFF) + 1;
  auto model = std::make_unique<Model>(order, static_cast<uint32_t>(memory_mb) << 20);
  if (!model->Allocate()) return 0;
  RangeDecoder rc(in, in_length, 4);
  int32_t count = 0;
  for (;;) {
    const int symbol = model->DecodeSymbol(rc);
    if (symbol == -1) {
      if (stats != nullptr) *stats = model->stats();
      return count;
    }
    if (symbol < 0 || rc.Overrun() > kMaxDecoderOverrun) return 0;
    // Tested after decoding, so data of exactly out_capacity bytes still reaches its end mark and
    // succeeds. One symbol more sets output_full.
    if (count >= out_capacity) {
      if (stats != nullptr) {
        *stats = model->stats();
        stats->output_full = true;
      }
      return 0;
    }
    out[count++] = static_cast<uint8_t>(symbol);
  }
}

}  // namespace sdb
