// The register-map model every hardware block is programmed through.
//
// A map owns one register object per register id. Configuration registers
// keep a soft copy and a dirty byte in the map: a configuration is assembled
// field by field in memory and committed by a flush. Strobes and data
// registers have no soft copy and go straight to the bus. Maps are generated
// from description files (tools/regmapgen); this engine is the one place
// where their behaviour lives, driven by each map's layout tables.
//
// Every operation takes a tStatus2 pointer last, which may be null (errors
// are then not recorded), and does nothing when the status already holds an
// error. Field 0 is the whole register; a reserved field id, or one beyond
// the register's table, gives kErrIndexOutOfRange; a value wider than its
// field kErrValueTooLarge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hob/sync.h"
#include "qtm3/engine/registerBus.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/status.h"

class tRegisterMap;
class tMapRegister;

// ---------------------------------------------------------------------------
// Packed field handles: register id in bits 0..24, the field id's bits 0..4
// in bits 27..31, its bit 5 in bit 26 and its bit 6 in bit 25.

constexpr uint32_t kFieldHandleRegisterMask = 0x1FFFFFFu;

constexpr uint32_t fieldHandleRegister(uint32_t handle) { return handle & kFieldHandleRegisterMask; }
constexpr uint32_t fieldHandleField(uint32_t handle) {
  return ((handle >> 27) & 31u) | (((handle >> 26) & 1u) << 5) | (((handle >> 25) & 1u) << 6);
}
constexpr uint32_t makeFieldHandle(uint32_t registerId, uint32_t field) {
  return (registerId & kFieldHandleRegisterMask) | ((field & 31u) << 27) | (((field >> 5) & 1u) << 26) |
         (((field >> 6) & 1u) << 25);
}

// One {handle, value} pair of a write list.
struct tFieldWrite {
  uint32_t handle;
  uint32_t value;
};

// ---------------------------------------------------------------------------
// Layout tables, emitted by the generator.

enum class tRegisterKind : uint8_t {
  readWrite,        // soft copy; flush writes it, refresh reads into it
  writeOnly,        // soft copy; readField answers from the soft copy
  readOnly,         // soft copy; setField plants a value but never marks dirty
  strobe,           // no soft copy; writeField goes straight to the bus
  directReadWrite,  // no soft copy; writes and reads go straight to the bus
  directRead,       // no soft copy; readField reads the bus
};

enum class tRegisterReset : uint8_t {
  none,          // strobes and direct registers
  readView,      // soft copy := reset value, dirty byte untouched
  keepDirty,     // soft copy kept, marked dirty
  setDirty,      // soft copy := reset value, marked dirty
  refreshDirty,  // soft copy read from the hardware, marked dirty
};

// What a getter returns when handed a status that already holds an error.
enum class tFailedGetter : uint8_t {
  width,  // all ones of the register's width
  word,   // 0xFFFFFFFF
  field,  // all ones of the field asked for
};

enum class tBusAttachment : uint8_t {
  windowed,  // register offsets are relative to the map's base offset
  absolute,  // register offsets are bus offsets
  holder,    // the bus is reached through a bus holder (see iRegisterBusHolder)
};

struct tFieldLayout {
  uint64_t mask;  // 0: the id is reserved
  uint8_t shift;
  const char* name;  // null when the field has no name of its own
};

struct tRegisterLayout {
  const char* className;
  uint32_t offset;        // within the map's window (each array element its own)
  uint16_t group;         // 1-based index into the map's groups, 0 for none
  uint16_t element;       // index within its array
  uint8_t width;          // 8, 16, 32 or 64
  tRegisterKind kind;
  tRegisterReset reset;
  bool inTable;           // false: the id has an object but no table entry
  uint8_t fieldCount;     // field ids 0 .. fieldCount - 1 (reserved ones included)
  const tFieldLayout* fields;
  uint64_t resetValue;
  uint64_t pulseMask;     // cleared in the soft copy after every write
};

struct tGroupLayout {
  uint32_t number;
  uint32_t arrayCount;  // 1, or 2 for a read and a write view of the same offsets
  uint32_t firstIds[2];
};

struct tEmbeddedLayout {
  const char* member;
  uint32_t base;
};

struct tMapLayout {
  const char* name;
  const char* sourceFile;  // register operations report with this file name
  const char* headerFile;  // map operations and lookups report with this one
  tBusAttachment attachment;
  tFailedGetter failedGetter;
  uint32_t windowSize;
  uint32_t registerCount;
  const tRegisterLayout* registers;
  uint32_t groupCount;
  const tGroupLayout* groups;
  uint32_t embeddedCount;
  const tEmbeddedLayout* embedded;
  // The writable soft-copied registers in id order: what a flush can write.
  uint32_t writableCount;
  const uint16_t* writableIds;
};

// A register array's descriptor (a register group on the board maps): its
// number, the platform sync object its users take around changes that span
// several elements (the map itself never takes it), and its first elements.
struct tRegisterGroup {
  uint32_t number = 0;
  iSync* sync = nullptr;
  tMapRegister* first[2] = {nullptr, nullptr};

  tMapRegister* firstElement() const { return first[0]; }
};
using tArrayDescriptor = tRegisterGroup;

// The board maps behind a configuration port reach their bus through the
// port's register window: accesses happen only while it has a bus and is not
// a simulated device (a skipped read gives 0xCC, a skipped write counts as
// done). A failure of the bus is reported as on any other bus, and a failed
// write leaves the register dirty.
class iRegisterBusHolder {
 public:
  virtual iRegisterBus* holderBus() = 0;
  virtual bool holderIsSimulated() = 0;

 protected:
  ~iRegisterBusHolder() = default;
};

namespace nRegisterModel {

constexpr uint64_t widthOnes(unsigned width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// A lookup of an index table: kErrIndexOutOfRange and all ones at or beyond
// its size.
uint32_t lookupIndex(const uint32_t* table, uint32_t count, uint32_t index, tStatus2* status, const char* file);
// A register class's field-mask and field-shift lookups: reserved ids answer
// their zero entry, ids beyond the table kErrIndexOutOfRange and all ones.
uint64_t lookupFieldMask(const tRegisterLayout& layout, uint32_t field, tStatus2* status, const char* file);
uint32_t lookupFieldShift(const tRegisterLayout& layout, uint32_t field, tStatus2* status, const char* file);

}  // namespace nRegisterModel

// ---------------------------------------------------------------------------
// The register map: bus attachment, dirty bytes and the register table.

class tRegisterMap : public tModuleObject {
 public:
  virtual ~tRegisterMap();
  tRegisterMap(const tRegisterMap&) = delete;
  tRegisterMap& operator=(const tRegisterMap&) = delete;

  // Gives the map its register bus (not owned) and the offset of its window
  // in the bus's window, which every register offset is added to; a map
  // behind a configuration port gets its bus holder instead. The map's
  // window must lie inside the bus's (kErrValueTooLarge otherwise, when the
  // bus knows its size). Once the map is initialised its registers hold
  // their addresses, so moving it is refused with kErrNotAllowed; attaching
  // it again where it is changes nothing. Nothing is accessed.
  void attach(iRegisterBus& bus, uint32_t base, tStatus2* status);
  void attach(iRegisterBusHolder& holder, uint32_t base, tStatus2* status);
  iRegisterBus* bus() const { return _bus; }
  uint32_t base() const { return _base; }
  iRegisterBusHolder* busHolder() const { return _holder; }
  bool initialized() const { return _initialized; }
  // A lock the map opens for its users (a group's, a member tMapLock) that
  // the platform could not make: the map's initialisation then fails with
  // kErrOutOfMemory, since its users would edit shared registers unguarded.
  void noteLockOpened(const iSync* sync) {
    if (sync == nullptr) _lockMissing = true;
  }
  bool lockMissing() const { return _lockMissing; }

  // Soft copies to their reset values, writable registers marked dirty; the
  // hardware is not touched (except by registers whose reset reads it).
  void reset(tStatus2* status);

  // By register id; only the low 25 bits count, so a field handle may be
  // passed. An id at or beyond the register count gives kErrIndexOutOfRange.
  uint8_t isDirty(uint32_t id, tStatus2* status);
  void markDirty(uint32_t id, tStatus2* status) {
    if (!checkId(id, status, __LINE__)) return;
    _dirty[id] = 1;
    if (id < kPendingCapacity) _pending[id / 64] |= uint64_t{1} << (id % 64);
  }
  void clearDirty(uint32_t id, tStatus2* status);
  // Writes the register when forced or dirty; kErrIndexOutOfRange when it
  // has no object.
  void flush(uint32_t id, tStatus2* status, bool force);
  // Writes every dirty writable register (all of them when forced), in id order.
  void flushAll(tStatus2* status, bool force = false) {
    if (failed(status)) return;
    if (__builtin_expect(_walkPending, 1) && !force) return flushPending();
    flushOther(status, force);
  }
  uint32_t getRegisterOffset(uint32_t id, tStatus2* status);

  // By packed field handle.
  void setField(uint32_t handle, uint32_t value, tStatus2* status);
  void writeField(uint32_t handle, uint32_t value, tStatus2* status);
  void writeFieldByHandle(uint32_t handle, uint32_t value, tStatus2* status) { writeField(handle, value, status); }
  // Writes the pairs in order and stops at the first error.
  void writeList(const tFieldWrite* pairs, size_t count, tStatus2* status);

  // One read of the bus's read-back register: posted writes have reached
  // the device when it returns.
  uint32_t readBack(tStatus2* status);

  const tMapLayout& layout() const { return *_layout; }
  uint32_t registerCount() const { return _layout->registerCount; }
  // Null beyond the table and where an id has no table entry.
  tMapRegister* registerById(uint32_t id) const;
  // The dirty byte as it stands, for printers and tests.
  uint8_t dirtyByte(uint32_t id) const { return id < _layout->registerCount ? _dirty[id] : 0; }
  uint32_t embeddedCount() const { return _layout->embeddedCount; }
  tRegisterMap* embedded(uint32_t index) const {
    return index < _layout->embeddedCount ? _embedded[index] : nullptr;
  }
  tRegisterGroup* group(uint32_t index) const { return index < _layout->groupCount ? &_groups[index] : nullptr; }

 protected:
  tRegisterMap(const tMapLayout& layout, tMapRegister** objects, uint8_t* dirty, tRegisterGroup* groups,
               tRegisterMap** embedded)
      : _layout(&layout), _objects(objects), _dirty(dirty), _groups(groups), _embedded(embedded) {}

  // Construction: one sync object per register group, in group order.
  void openGroups();
  // Gives an embedded block this map's bus (or holder) at its place in this
  // map's window.
  void attachEmbedded(tRegisterMap& block, uint32_t offset, tStatus2* status) {
    block.attachAt(_bus, _holder, uint64_t{_base} + offset, status);
  }
  // The second half of initialisation, after the embedded blocks: back
  // pointers, addresses, element offsets and ids, groups, dirty bytes
  // cleared, reset.
  void initRegisters(tStatus2* status);

  // Map operations and lookups report with the map's header file name.
  void report(tStatus2* status, int32_t code, uint32_t line) const {
    setStatus(status, code, _layout->headerFile, line);
  }

 private:
  friend class tMapRegister;
  void attachAt(iRegisterBus* bus, iRegisterBusHolder* holder, uint64_t base, tStatus2* status);
  // The bus access of a register without a direct address: a bus that is
  // not the memory-mapped one, a bus holder, or no map at all (a register
  // used before its map was initialised: kErrMissingObject, nothing
  // accessed).
  static uint64_t busReadOf(tRegisterMap* map, unsigned width, uint32_t offset, tStatus2* status);
  static bool busWriteOf(tRegisterMap* map, unsigned width, uint32_t offset, uint64_t value, tStatus2* status);
  // The holder's bus when there is hardware behind it, else null (the access
  // is skipped); an access beyond that bus's window gives null too, and
  // kErrValueTooLarge.
  iRegisterBus* holderView(unsigned width, uint32_t offset, tStatus2* status) const;
  bool checkId(uint32_t& id, tStatus2* status, uint32_t line) const {
    if (failed(status)) return false;
    id &= kFieldHandleRegisterMask;
    if (__builtin_expect(id < _layout->registerCount, 1)) return true;
    report(status, kErrIndexOutOfRange, line);
    return false;
  }
  // The register a field handle names, or null with the status set.
  tMapRegister* registerForHandle(uint32_t handle, tStatus2* status);
  // The pending set: one bit per register id, set exactly while the id's
  // dirty byte is (the bytes stay what isDirty and dirtyByte answer). A
  // flush walks the set bits that are also writable, so its cost follows
  // what is dirty, not the size of the map. A map with more ids than the
  // set holds is flushed by the scan of its writable ids instead.
  static constexpr uint32_t kPendingWords = 4;
  static constexpr uint32_t kPendingCapacity = 64 * kPendingWords;
  bool indexed() const { return _layout->registerCount <= kPendingCapacity; }
  void setPending(uint32_t id) {
    if (id < kPendingCapacity) _pending[id / 64] |= uint64_t{1} << (id % 64);
  }
  // On the memory-mapped bus, an indexed map's dirty registers: a clean map
  // is told by a look at its pending words, the writes are made out of line.
  void flushPending() {
    for (uint32_t w = 0; w < _pendingWordCount; ++w) {
      if ((_pending[w] & _writable[w]) != 0) flushPendingWord(w);
    }
  }
  [[gnu::noinline]] void flushPendingWord(uint32_t word);
  template <bool kSimulated>
  void flushPendingWordAs(uint32_t word);
  // The rest: forced, through the bus's operations, or by the scan of a map
  // the pending set cannot hold.
  void flushOther(tStatus2* status, bool force);
  template <bool kForce>
  void flushDirectScan();
  void flushThroughBus(tStatus2* status, bool force);

  const tMapLayout* _layout;
  tMapRegister** _objects;
  uint8_t* _dirty;
  tRegisterGroup* _groups;
  tRegisterMap** _embedded;
  iRegisterBus* _bus = nullptr;
  iRegisterBusHolder* _holder = nullptr;
  uint32_t _base = 0;
  bool _initialized = false;
  bool _direct = false;  // every register has its address in the mapped window
  uint64_t _pending[kPendingWords] = {};
  uint64_t _writable[kPendingWords] = {};  // the ids a flush writes
  uint32_t _pendingWordCount = 0;          // the words the map's ids reach
  bool _walkPending = false;               // direct and indexed: flushPending serves
  bool _lockMissing = false;
};

// ---------------------------------------------------------------------------
// A register object. What it supports follows from its kind; what it refuses
// it refuses as the base class of every map does: flush, setField and
// writeField with kErrRegisterNotWritable, refresh, getField and readField
// with kErrRegisterNotReadable (the getters then return 0xDEADBEEF),
// recorded only into a status that holds no error.

class tMapRegister {
 public:
  explicit tMapRegister(const tRegisterLayout& layout)
      : _pulse(layout.pulseMask), _dirtyByte(&_ownDirty), _width(layout.width), _layout(&layout) {}
  virtual ~tMapRegister() = default;
  tMapRegister(const tMapRegister&) = delete;
  tMapRegister& operator=(const tMapRegister&) = delete;

  virtual void flush(tStatus2* status, bool force);
  virtual void refresh(tStatus2* status);
  virtual void setField(uint32_t field, uint32_t value, tStatus2* status);
  virtual void writeField(uint32_t field, uint32_t value, tStatus2* status, bool force);
  virtual uint32_t getField(uint32_t field, tStatus2* status);
  virtual uint32_t readField(uint32_t field, tStatus2* status);
  // The array descriptor (register group) of an array element, else null.
  virtual tRegisterGroup* getArray();
  virtual bool isWritable();
  virtual bool isReadable();

  tRegisterGroup* getArrayDescriptor() { return getArray(); }
  tRegisterGroup* getGroup() { return getArray(); }

  const tRegisterLayout& layout() const { return *_layout; }
  tRegisterKind kind() const { return _layout->kind; }
  unsigned width() const { return _layout->width; }
  // 0xFFFFFFFF until the map is initialised.
  uint32_t offset() const { return _offset; }
  // The register's address in the mapped window when its map sits on the
  // memory-mapped bus (null on any other bus and before init): what a
  // data path that stores straight through may write to.
  volatile uint8_t* directAddress() const { return _address; }
  uint32_t id() const { return _id; }
  tRegisterMap* map() const { return _map; }
  bool hasSoftCopy() const { return hasSoft(_layout->kind); }
  uint64_t softValue() const { return _soft; }

  static constexpr bool hasSoft(tRegisterKind kind) {
    return kind == tRegisterKind::readWrite || kind == tRegisterKind::writeOnly || kind == tRegisterKind::readOnly;
  }
  static constexpr bool writes(tRegisterKind kind) {
    return kind == tRegisterKind::readWrite || kind == tRegisterKind::writeOnly || kind == tRegisterKind::strobe ||
           kind == tRegisterKind::directReadWrite;
  }
  static constexpr bool reads(tRegisterKind kind) {
    return kind == tRegisterKind::readWrite || kind == tRegisterKind::readOnly ||
           kind == tRegisterKind::directReadWrite || kind == tRegisterKind::directRead;
  }

 protected:
  // The typed accessors of the generated register classes. They check
  // nothing but the status: bits of a value beyond the field are dropped.
  // Width and pulse bits are the register's, as constants, so that the
  // compiler drops what does not apply.
  void setBitsOf(uint64_t mask, unsigned shift, uint64_t value, tStatus2* status) {
    if (failed(status)) return;
    editSoft(mask, shift, value, true);
  }
  // An edit and its write in one: on the memory-mapped bus the write cannot
  // fail, so the register goes straight from its old value to clean without
  // being marked dirty on the way.
  void writeBitsOf(uint64_t mask, unsigned shift, uint64_t value, unsigned width, uint64_t pulse, tStatus2* status,
                   bool force) {
    if (failed(status)) return;
    const uint64_t next = (_soft & ~mask) | ((value << shift) & mask);
    if (next == _soft && !force && *_dirtyByte == 0) return;
    volatile uint8_t* address = _address;
    if (__builtin_expect(address != nullptr, 1)) {
      _soft = next;
      nRegisterAccess::write(width, address, next);
      afterWrite(pulse, true);
      return;
    }
    editSoft(mask, shift, value, true);
    flushSoft(pulse, width, status, true);
  }
  uint64_t readSoftBits(uint64_t mask, unsigned shift, unsigned width, tStatus2* status) {
    if (failed(status)) {
      _soft = nRegisterModel::widthOnes(width);
      return mask >> shift;
    }
    _soft = load(width, status);
    return (_soft & mask) >> shift;
  }
  uint64_t readDirectBits(uint64_t mask, unsigned shift, unsigned width, tStatus2* status) {
    if (failed(status)) return mask >> shift;
    return (load(width, status) & mask) >> shift;
  }
  void strobeBits(uint64_t mask, unsigned shift, uint64_t value, unsigned width, tStatus2* status) {
    if (failed(status)) return;
    store(width, (value << shift) & mask, status);
  }

 private:
  friend class tRegisterMap;

  // One bus access at the register's offset: a direct load or store in the
  // mapped window when the bus is the memory-mapped one. store answers
  // whether the write happened (an error after it means it did not).
  uint64_t load(unsigned width, tStatus2* status) {
    volatile uint8_t* address = _address;
    if (__builtin_expect(address != nullptr, 1)) return nRegisterAccess::load(width, address);
    return tRegisterMap::busReadOf(_map, width, _offset, status);
  }
  bool store(unsigned width, uint64_t value, tStatus2* status) {
    volatile uint8_t* address = _address;
    if (__builtin_expect(address != nullptr, 1)) {
      nRegisterAccess::write(width, address, value);
      return true;
    }
    return tRegisterMap::busWriteOf(_map, width, _offset, value, status);
  }
  void editSoft(uint64_t mask, unsigned shift, uint64_t value, bool markDirty) {
    uint64_t next = (_soft & ~mask) | ((value << shift) & mask);
    if (next == _soft) return;
    _soft = next;
    if (markDirty) mark();
  }
  void mark() {
    *_dirtyByte = 1;
    *_pendingWord |= _pendingBit;
  }
  // What follows every write of the soft copy, whichever path made it: once
  // the write happened, pulse bits drop from the soft copy and the register
  // is clean. A failed write changes nothing, so the next flush writes the
  // same value again, command bits included; dropping them here would let
  // the retry go out without the command and report success.
  void afterWrite(uint64_t pulse, bool written) {
    if (!written) return;
    if (pulse != 0) _soft &= ~pulse;
    *_dirtyByte = 0;
    *_pendingWord &= ~_pendingBit;
  }
  // Writes the soft copy when forced or dirty.
  void flushSoft(uint64_t pulse, unsigned width, tStatus2* status, bool force) {
    if (!force && *_dirtyByte == 0) return;
    afterWrite(pulse, store(width, _soft, status));
  }

  // The field an operation names, checked: kErrIndexOutOfRange for an id
  // the register lacks (reserved or beyond its table), kErrValueTooLarge
  // for a value wider than the field (getters pass 0). Null when refused.
  const tFieldLayout* checkedField(uint32_t field, uint64_t value, tStatus2* status, uint32_t line) const;
  // The field's layout, or null for an id the register lacks.
  const tFieldLayout* field(uint32_t field) const;
  uint32_t failedValue(uint32_t field) const;
  uint32_t widthOnes32() const { return static_cast<uint32_t>(nRegisterModel::widthOnes(_layout->width)); }
  bool unattached(tStatus2* status, uint32_t line);
  void refuse(tStatus2* status, int32_t code, uint32_t line) const;
  void report(tStatus2* status, int32_t code, uint32_t line) const;

  // What an access needs comes first, together: the register's address in
  // the mapped window (null on any other bus) and its dirty byte, both set
  // when the map is initialised, so that an access on the memory-mapped bus
  // needs nothing but the register object. Until then the dirty byte is the
  // register's own, so that a typed accessor used that early marks nothing
  // of consequence.
  volatile uint8_t* _address = nullptr;
  uint64_t _soft = 0;
  uint64_t _pulse;
  uint8_t* _dirtyByte;
  // The register's bit in its map's pending set (a word of its own, and no
  // bit, until the map is initialised, and for an id beyond the set).
  uint64_t* _pendingWord = &_ownPending;
  uint64_t _pendingBit = 0;
  uint64_t _ownPending = 0;
  uint8_t _width;
  uint8_t _ownDirty = 0;
  const tRegisterLayout* _layout;
  tRegisterMap* _map = nullptr;
  tRegisterGroup* _group = nullptr;
  uint32_t _offset = 0xFFFFFFFFu;
  uint32_t _id = 0xFFFFFFFFu;
};
