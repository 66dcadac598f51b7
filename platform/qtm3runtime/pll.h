// QTM3 runtime stand-in: a board PLL that keeps its observers in a small
// fixed table, records every add, remove, activate and deactivate in order,
// and fires an event at the observers that are switched on when a test asks.
//
// Refusals (component "vqqtm3rk", source "pll"): a null observer gives
// kPLLMissingObserver; adding one twice, or removing, activating or
// deactivating one that was never added, gives kPLLUnknownObserver; a full
// table gives kPLLTableFull. A refused call is recorded too, so a test sees
// what was asked of the PLL as well as what it did.
#pragma once

#include <cstdint>

#include "qtm3runtime/hardwareEvents.h"

namespace nVQQTM3R100 {

inline constexpr int32_t kPLLMissingObserver = -50004;
inline constexpr int32_t kPLLUnknownObserver = -50150;
inline constexpr int32_t kPLLTableFull = -50352;

class tPLLPrimitive final : public iPLLPrimitive {
 public:
  static constexpr uint32_t kMaxObservers = 8;
  static constexpr uint32_t kMaxRecords = 64;

  enum class tCallKind : uint8_t { add, remove, activate, deactivate };
  struct tCall {
    tCallKind kind;
    iPLLObserver* observer;
    int32_t result;  // the code the call raised, 0 when it did what it was asked
  };

  tPLLPrimitive() = default;
  tPLLPrimitive(const tPLLPrimitive&) = delete;
  tPLLPrimitive& operator=(const tPLLPrimitive&) = delete;

  void addObserver(iPLLObserver* observer, tStatus2& status) override;
  void removeObserver(iPLLObserver* observer, tStatus2& status) override;
  void activateObserver(iPLLObserver* observer, tStatus2& status) override;
  void deactivateObserver(iPLLObserver* observer, tStatus2& status) override;

  // Calls every active observer, in the order they were added, each with a
  // status of its own holding `code`; how many were called.
  uint32_t fire(int32_t code = 0);

  uint32_t observerCount() const { return _count; }
  bool isAdded(const iPLLObserver* observer) const { return find(observer) >= 0; }
  bool isActive(const iPLLObserver* observer) const;

  // The calls in the order they came; beyond kMaxRecords only counted.
  uint32_t callCount() const { return _calls; }
  const tCall& call(uint32_t index) const { return _records[index < kMaxRecords ? index : kMaxRecords - 1]; }
  void clearCalls() { _calls = 0; }

 private:
  int32_t find(const iPLLObserver* observer) const;
  // Records the call; true when it may go ahead (the status is not failed).
  bool begin(tCallKind kind, iPLLObserver* observer, tStatus2& status);
  void refuse(int32_t code, tStatus2& status, uint32_t line);

  struct tEntry {
    iPLLObserver* observer;
    bool active;
  };
  tEntry _entries[kMaxObservers] = {};
  uint32_t _count = 0;
  tCall _records[kMaxRecords] = {};
  uint32_t _calls = 0;
};

}  // namespace nVQQTM3R100
