// The Lintel bridge's one board interrupt: its interrupt unit, which pushes
// a small block of status words into host memory before it interrupts, and
// the controller that claims the interrupt and, in the deferred routine,
// hands the pushed block to the interrupt proxy and each status word to the
// DMA channel or auxiliary handler it names.
//
// The board interrupt is on (0x5C := 0x80000000) while any proxy, channel
// or auxiliary handler is attached and off (0x40000000) when the last one
// leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/spinlock.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tDMAMemory.h"
#include "support/tDirectDMAMap.h"
#include "support/tStatusRecord.h"
#include "support/tVector.h"

class tLintelDMAChannel;

// Bridge interrupt registers.
namespace nLintelInterrupt {
inline constexpr uint32_t kControl = 0x5C;
inline constexpr uint32_t kPending = 0x60;
inline constexpr uint32_t kNextWord = 0x68;
inline constexpr uint32_t kPushControl = 0x3B4;
inline constexpr uint32_t kPushAddress = 0x3B8;
inline constexpr uint32_t kPushClearFirst = 0x3C0;
inline constexpr uint32_t kPushClearCount = 8;

inline constexpr uint32_t kEnable = 0x80000000u;
inline constexpr uint32_t kDisable = 0x40000000u;
// Board interrupt and every source off.
inline constexpr uint32_t kResetAll = 0x54000500u;
inline constexpr uint32_t kPushProgrammed = 0x1u;
inline constexpr uint32_t kServiced = 0x2u;

// Status words.
inline constexpr uint32_t kWordFollows = 1u << 30;
inline constexpr uint32_t kWordIsChannel = 1u << 28;
inline constexpr uint32_t kWordChannelMask = 0x3FFF;
inline constexpr uint32_t kAux0 = 0x200;
inline constexpr uint32_t kAux1 = 0x800;

inline constexpr uint32_t kPushBlockBytes = 88;
inline constexpr uint32_t kPushWordCount = 6;
// The channels a controller can serve: bit i + 1 of its 32-bit handler mask
// is channel i's.
inline constexpr uint32_t kMaxChannels = 31;
}  // namespace nLintelInterrupt

// The interrupt proxy's side: the pushed status block (64 bytes) at each
// deferred service.
class iLintelInterruptDispatch {
 public:
  virtual void dispatch(const volatile uint8_t* statusBlock) = 0;

 protected:
  ~iLintelInterruptDispatch() = default;
};

// A handler of auxiliary source 0 or 1.
class iLintelAuxInterruptHandler {
 public:
  virtual void notify(uint32_t index) = 0;

 protected:
  ~iLintelAuxInterruptHandler() = default;
};

// The interrupt unit that reads its status from registers (0x60, 0x68).
class tLintelInterruptUnitBase {
 public:
  tLintelInterruptUnitBase(const tBridgeBlock* bridge, uint8_t claimMode) : _bridge(bridge), _claimMode(claimMode) {}
  virtual ~tLintelInterruptUnitBase() = default;
  tLintelInterruptUnitBase(const tLintelInterruptUnitBase&) = delete;
  tLintelInterruptUnitBase& operator=(const tLintelInterruptUnitBase&) = delete;

  virtual void disable();
  virtual void reset();
  // At device level, no lock: true when the interrupt is the board's (it is
  // then masked until finish).
  virtual bool claim();
  virtual void setEnableMask(uint32_t mask);
  // 0 ends the walk.
  virtual uint32_t nextStatusWord();
  virtual void finish();

  uint8_t claimMode() const { return _claimMode; }

 protected:
  void write(uint32_t offset, uint32_t value) const { nBridgeRegisters::write32(*_bridge, offset, value); }
  uint32_t read(uint32_t offset) const { return nBridgeRegisters::read32(*_bridge, offset); }

  const tBridgeBlock* _bridge;
  uint8_t _claimMode;
};

// The status-push unit: the bridge writes six status words and the 64-byte
// status block into an 88-byte push block in host memory.
class tLintelInterruptUnit final : public tLintelInterruptUnitBase {
 public:
  // Errors land in the record. Nothing happens when it already holds one.
  tLintelInterruptUnit(const tBridgeBlock* bridge, tDMAMemoryAllocator* allocator, uint8_t claimMode, tStatus& record);
  ~tLintelInterruptUnit() override;

  void disable() override;
  void reset() override;
  bool claim() override;
  uint32_t nextStatusWord() override;
  void finish() override;

  bool isProgrammed() const { return _programmed != 0; }
  // Host address of the push block (null until mapped).
  volatile uint8_t* pushBlock() const { return _system; }
  // Where the bridge was told to push.
  uint64_t pushDeviceAddress() const { return _deviceAddress; }
  uint32_t wordCount() const { return _wordCount; }

 private:
  void program();

  tDMAMemoryAllocator* _allocator;
  tDMAMemoryBlock _block;
  tDirectDMAMap _map;
  volatile uint8_t* _system = nullptr;
  MDL* _mappedMdl = nullptr;
  uint64_t _deviceAddress = 0;
  uint32_t _wordCount = nLintelInterrupt::kPushWordCount;
  uint32_t _next = 0;
  uint8_t _touched = 0;
  uint8_t _mapped = 0;
  uint8_t _programmed = 0;
};

class tLintelInterruptController : public tModuleObject {
 public:
  // The controller lives in non-paged pool (tag "ahob"): null when none is
  // left.
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* block, size_t) noexcept;

  // Constructs the unit (its errors reach the status) and sizes the channel
  // table to the channel count (kErrOutOfMemory when it cannot grow). Nothing
  // when the status already holds an error.
  tLintelInterruptController(const tBridgeBlock* bridge, tDMAMemoryAllocator* allocator, uint8_t claimMode,
                             uint32_t channelCount, tStatus2& status);
  virtual ~tLintelInterruptController();
  tLintelInterruptController(const tLintelInterruptController&) = delete;
  tLintelInterruptController& operator=(const tLintelInterruptController&) = delete;

  virtual void attachProxy(iLintelInterruptDispatch* proxy, tStatus2& status);
  virtual void detachProxy(tStatus2& status);
  // Index 0 or 1, else kErrIndexOutOfRange.
  virtual void attachAux(iLintelAuxInterruptHandler* handler, uint32_t index, tStatus2& status);
  virtual void detachAux(uint32_t index, tStatus2& status);
  // The index must be below the channel count and below 31, else
  // kErrIndexOutOfRange.
  virtual void attachDMAChannel(tLintelDMAChannel* channel, uint32_t index, tStatus2& status);
  virtual void detachDMAChannel(uint32_t index, tStatus2& status);
  // The interrupt service routine's question; takes no lock.
  virtual bool claim();
  // The deferred routine: proxy, then the walk over the status words, then
  // the unit's finish, all under the lock.
  virtual void service();
  // Runs the operation under the controller's spin lock, at DISPATCH level,
  // where the deferred service runs: how the interrupt proxy changes the
  // lists that service walks. The operation must not wait, allocate
  // pageable memory or call back into the controller.
  void runLocked(void (*operation)(void* context), void* context);

  uint32_t handlerMask() const { return _handlerMask; }
  uint32_t auxiliaryMask() const { return _auxiliaryMask; }
  uint32_t channelCount() const { return static_cast<uint32_t>(_channels.size()); }
  tLintelInterruptUnit& unit() { return _unit; }
  const tStatus& constructionStatus() const { return _constructionStatus; }

 private:
  class tLock;
  void write(uint32_t offset, uint32_t value) const { nBridgeRegisters::write32(*_bridge, offset, value); }

  tStatus _constructionStatus;
  KSPIN_LOCK _lock;
  KIRQL _savedIrql = PASSIVE_LEVEL;
  const tBridgeBlock* _bridge;
  iLintelInterruptDispatch* _proxy = nullptr;
  iLintelAuxInterruptHandler* _aux[2] = {nullptr, nullptr};
  tVector<tLintelDMAChannel*> _channels;
  tLintelInterruptUnit _unit;
  uint32_t _auxiliaryMask = 0;
  uint32_t _handlerMask = 0;
};
