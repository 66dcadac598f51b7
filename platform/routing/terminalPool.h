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

  // This pool's bookkeeping. A taken terminal: kRoutingTerminalTaken; a
  // name of kMaxNameLength or more characters, kRoutingNameTooLong.
  void take(const tGUID& device, const char* terminal, tStatus2& status);
  // One nobody took: kRoutingTerminalNotTaken.
  void give(const tGUID& device, const char* terminal, tStatus2& status);
  bool isTaken(const tGUID& device, const char* terminal) const;
  uint32_t takenCount() const;

 private:
  static constexpr size_t kMaxNameLength = 32;
  struct tTerminal {
    tGUID device;
    char name[kMaxNameLength];
  };
  // Under the lock; the index or -1.
  long find(const tGUID& device, const char* terminal) const;

  mutable std::mutex _lock;
  nVQWEG100::tFrameworkList<tTerminal> _taken;
};

}  // namespace nVQTOV210

namespace nPlatformHarness {
// Which routing pool the framework runs with (null: none).
void setRoutingPool(nVQTOV210::tPoolOfRoutingPools* pool);
}  // namespace nPlatformHarness

using nVQTOV210::tPoolOfRoutingPools;
