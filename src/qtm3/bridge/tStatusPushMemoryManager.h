// Status push: the QTM3 endpoint writes status words of a running operation
// into host memory. The manager divides one host memory area into equal
// slots, tells the endpoint where the area is, and starts and stops the
// pushing of each slot. It reaches the endpoint only through
// iStatusPushHardware; tStatusPushHardwareAdapter drives the endpoint map.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tBridgeBlock.h"
#include "status/tStatus2.h"
#include "support/kernelMutexCell.h"
#include "support/moduleNew.h"

class tQtmEndpointRegMap;
class tQTM3PageList;

namespace nStatusPush {
// What the endpoint has room for: 16 slot control registers, 128
// descriptor registers, and the enabled-slot set is 32 bits.
inline constexpr uint32_t kMaxSlots = 16;
inline constexpr uint32_t kMaxDescriptorWords = 128;
// fillSlot writes three words of a slot with no descriptors (words 0..2),
// so a slot must be at least that long: two descriptor words per slot.
inline constexpr uint32_t kMinWordsPerSlot = 2;
// A simulated board's geometry.
inline constexpr uint32_t kSimulatedSlots = 11;
inline constexpr uint32_t kSimulatedWordsPerSlot = 8;
}  // namespace nStatusPush

class iStatusPushHardware {
 public:
  virtual ~iStatusPushHardware() = default;
  virtual void stopPushing(tStatus2& status) = 0;
  virtual void startPushing(tStatus2& status) = 0;
  virtual uint32_t getSlotCount(tStatus2& status) = 0;
  virtual uint32_t getWordsPerSlot(tStatus2& status) = 0;
  virtual void stopSlot(uint32_t slot, tStatus2& status) = 0;
  virtual void startSlot(uint32_t slot, tStatus2& status) = 0;
  virtual uint32_t isSlotBusy(uint32_t slot, tStatus2& status) = 0;
  virtual void programSlotWord(uint32_t slot, uint32_t wordsPerSlot, uint32_t word, uint32_t mode, uint32_t address,
                               tStatus2& status) = 0;
  virtual void setHostAddress(uint32_t high, uint32_t low, tStatus2& status) = 0;
};

// The endpoint map behind iStatusPushHardware. A slot beyond the endpoint's
// 16 control registers, or a descriptor word beyond its 128, gives
// kErrIndexOutOfRange and touches nothing.
class tStatusPushHardwareAdapter final : public iStatusPushHardware, public tModuleObject {
 public:
  explicit tStatusPushHardwareAdapter(tQtmEndpointRegMap* map) : _map(map) {}

  void stopPushing(tStatus2& status) override;
  void startPushing(tStatus2& status) override;
  uint32_t getSlotCount(tStatus2& status) override;
  uint32_t getWordsPerSlot(tStatus2& status) override;
  void stopSlot(uint32_t slot, tStatus2& status) override;
  void startSlot(uint32_t slot, tStatus2& status) override;
  uint32_t isSlotBusy(uint32_t slot, tStatus2& status) override;
  void programSlotWord(uint32_t slot, uint32_t wordsPerSlot, uint32_t word, uint32_t mode, uint32_t address,
                       tStatus2& status) override;
  void setHostAddress(uint32_t high, uint32_t low, tStatus2& status) override;

 private:
  bool usable(tStatus2& status, uint32_t line);
  tQtmEndpointRegMap* _map;
};

class tStatusPushMemoryManager : public tModuleObject {
 public:
  static constexpr const char* kSource = "tstatuspushmemorymanager";

  // A geometry the endpoint reports beyond what it has room for gives
  // kErrHardwareTimeout and leaves the geometry 0 (every slot is then refused).
  tStatusPushMemoryManager(uint32_t simulated, tQtmEndpointRegMap* endpoint, tStatus2& status);
  // Over a hardware of the caller's, which it keeps.
  tStatusPushMemoryManager(uint32_t simulated, iStatusPushHardware* hardware, tStatus2& status);
  virtual ~tStatusPushMemoryManager();
  tStatusPushMemoryManager(const tStatusPushMemoryManager&) = delete;
  tStatusPushMemoryManager& operator=(const tStatusPushMemoryManager&) = delete;

  // Binds and programs the host memory, which must hold totalBytes bytes
  // (kErrValueTooLarge otherwise; a null list kErrMissingObject).
  void attachMemory(tQTM3PageList* pageList, tStatus2& status);
  tQTM3PageList* getMemory(uint32_t slot, tStatus2& status);
  void enableSlot(uint32_t slot, tStatus2& status);
  void disableSlot(uint32_t slot, tStatus2& status);
  // Before attachMemory these give kErrMissingObject and write nothing.
  void fillSlot(uint32_t slot, uint32_t value, tStatus2& status);
  void terminateSlot(uint32_t slot, tStatus2& status);
  volatile uint32_t* getFirstWordAddress(uint32_t slot, tStatus2& status);
  volatile uint32_t* getTrailerWordAddress(uint32_t slot, tStatus2& status);

  uint32_t slotCount() const { return _slotCount; }
  uint32_t wordsPerSlot() const { return _wordsPerSlot; }
  uint32_t slotStride() const { return _slotStride; }
  uint32_t totalBytes() const { return _totalBytes; }
  uint32_t enabledSlots() const { return _enabledSlots; }
  iStatusPushHardware* hardware() const { return _hardware; }

 private:
  void construct(uint32_t simulated, tStatus2& status);
  bool checkSlot(uint32_t slot, tStatus2& status, uint32_t line);
  bool checkMemory(tStatus2& status, uint32_t line);

  tQTM3PageList* _memory = nullptr;
  volatile uint8_t* _base = nullptr;
  // The adapter the manager made (owned), or the caller's hardware.
  tModulePtr<tStatusPushHardwareAdapter> _adapter;
  iStatusPushHardware* _hardware = nullptr;
  uint32_t _slotCount = 0;
  uint32_t _wordsPerSlot = 0;
  uint32_t _slotStride = 0;
  uint32_t _totalBytes = 0;
  uint32_t _enabledSlots = 0;
  tKernelMutexCell _mutex;
  uint32_t* _descriptorCounts = nullptr;
};

// {bridge register block, kernel mutex}: created by the bus after its
// managers; nothing in the module takes the mutex.
class tBridgeMutexRecord : public tModuleObject {
 public:
  tBridgeMutexRecord(const tBridgeBlock* bridge, tStatus2& status);
  const tBridgeBlock* bridge() const { return _bridge; }
  bool hasMutex() const { return _mutex.exists(); }

 private:
  const tBridgeBlock* _bridge;
  tKernelMutexCell _mutex;
};
