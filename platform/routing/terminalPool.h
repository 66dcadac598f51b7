// Routing module stand-in: the terminals the routing module hands out. A
// terminal (a board's GUID and the terminal's name, "PFI3") that a task
// takes is no longer routable until it is given back. The framework's
// routing runs one pool; a harness installs its own for the life of a task.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/tFrameworkList.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"

namespace nVQTOV210 {

inline constexpr const char* kRoutingComponent = "vqtov2k";
// The terminal is taken (by a route or a task).
inline constexpr int32_t kRoutingTerminalTaken = -50103;
// A release of a terminal nobody took.
inline constexpr int32_t kRoutingTerminalNotTaken = -88702;
// No routing pool is running.
inline constexpr int32_t kRoutingNotRunning = -88703;
inline constexpr int32_t kRoutingMissingObject = -50004;
inline constexpr int32_t kRoutingOutOfMemory = -50352;
// A terminal name longer than the pool keeps.
inline constexpr int32_t kRoutingNameTooLong = -50005;

class tPoolOfRoutingPools {
 public:
  tPoolOfRoutingPools() = default;
  tPoolOfRoutingPools(const tPoolOfRoutingPools&) = delete;
  tPoolOfRoutingPools& operator=(const tPoolOfRoutingPools&) = delete;

  // The running pool's operations: without one kRoutingNotRunning; a null
  // name kRoutingMissingObject. Nothing on an error status.
  static void reserveTerminal(const tGUID& device, const char* terminal, tStatus2& status);
  static void releaseTerminal(const tGUID& device, const char* terminal, tStatus2& status);
  // A board declares a terminal that routes must not pass through (a
  // chassis line another board drives, say). The value and the wide name
  // are the routing module's qualifiers; the boards pass 0 and "" and the
  // pool keeps neither. Declaring one twice keeps one entry.
  static void makeTerminalNonRoutable(const tGUID& device, const char* terminal, uint32_t value,
                                      const wchar_t* qualifier, tStatus2& status);

  // This pool's bookkeeping. A taken terminal: kRoutingTerminalTaken; a
  // name of kMaxNameLength or more characters, kRoutingNameTooLong.
  void take(const tGUID& device, const char* terminal, tStatus2& status);
  // One nobody took: kRoutingTerminalNotTaken.
  void give(const tGUID& device, const char* terminal, tStatus2& status);
  bool isTaken(const tGUID& device, const char* terminal) const;
  uint32_t takenCount() const;
  // Same refusals as take.
  void markNonRoutable(const tGUID& device, const char* terminal, tStatus2& status);
  bool isNonRoutable(const tGUID& device, const char* terminal) const;
  // The device's non-routable terminals, in the order declared.
  uint32_t nonRoutableCount(const tGUID& device) const;
  const char* nonRoutableAt(const tGUID& device, uint32_t index) const;
  // A board's declarations end with its routing device.
  void forgetNonRoutable(const tGUID& device);

 private:
  static constexpr size_t kMaxNameLength = 32;
  struct tTerminal {
    tGUID device;
    char name[kMaxNameLength];
  };
  using tTerminals = nVQWEG100::tFrameworkList<tTerminal>;
  // Under the lock; the index or -1.
  static long find(const tTerminals& list, const tGUID& device, const char* terminal);
  // The entry for the terminal appended under the lock, unless present:
  // kRoutingTerminalTaken when refuseTwice.
  void add(tTerminals& list, const tGUID& device, const char* terminal, bool refuseTwice, tStatus2& status);

  mutable std::mutex _lock;
  tTerminals _taken;
  tTerminals _nonRoutable;
};

}  // namespace nVQTOV210

namespace nPlatformHarness {
// Which routing pool the framework runs with (null: none).
void setRoutingPool(nVQTOV210::tPoolOfRoutingPools* pool);
}  // namespace nPlatformHarness

using nVQTOV210::tPoolOfRoutingPools;
