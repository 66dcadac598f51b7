// Routing module stand-in: the terminals the routing module hands out. A
// terminal (a board's GUID and the terminal's name, "PFI3") that a task
// takes is no longer routable until it is given back. The framework's
// routing runs one pool; a harness installs its own for the life of a task.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/tFrameworkList.h"
#include "objects/tGUID.h"
#include "routing/routingDeviceNode.h"
#include "routing/topography.h"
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
// A second reserveAll, a releaseAll without one.
inline constexpr int32_t kRoutingNotAllowed = -50150;
// A routing device under a GUID the pool already has / does not have.
inline constexpr int32_t kRoutingDeviceKnown = -88704;
inline constexpr int32_t kRoutingDeviceUnknown = -88705;
// A terminal the board's topography does not have.
inline constexpr int32_t kRoutingUnknownTerminal = -88706;
// No route within the board's terminal sets avoids its non-routable terminals.
inline constexpr int32_t kRoutingNoPath = -88707;
// A disconnect of a route nobody connected.
inline constexpr int32_t kRoutingNotConnected = -88708;
// A node whose topography class is no reference-counting topography.
inline constexpr int32_t kRoutingNotATopography = -88709;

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

  // Routing devices, one per board, under the board's GUID. addDevice keeps
  // the node (its owner destroys it after removeDevice) and creates the
  // node's topography by class name, holding one reference to it until
  // removeDevice: a GUID already known gives kRoutingDeviceKnown; a class
  // the broker lacks, what the broker reports; a class that is no
  // topography, kRoutingNotATopography; a failed acquire, its code. Nothing
  // is kept then.
  static void addDevice(const tGUID& device, tRoutingDeviceNode& node, tStatus2& status);
  // The node handed back; the topography released, the board's routes and
  // non-routable terminals forgotten. An unknown GUID: null and
  // kRoutingDeviceUnknown.
  static tRoutingDeviceNode* removeDevice(const tGUID& device, tStatus2& status);
  // Takes every routing resource of the board for its owner: no route is
  // planned on it until releaseAll (kRoutingTerminalTaken). Twice, or a
  // release without a reserve, kRoutingNotAllowed.
  static void reserveAll(const tGUID& device, tStatus2& status);
  static void releaseAll(const tGUID& device, tStatus2& status);
  // Plans a route between two terminals of the board's topography through
  // vertices of terminal sets the board has (internal lines always),
  // avoiding its non-routable terminals, fewest hops first, and writes each
  // hop's component record through its routable, then reads each routable
  // touched back once. A write that fails undoes the hops written before
  // it. The same route twice: kRoutingTerminalTaken.
  static void connect(const tGUID& device, const char* source, const char* destination, tStatus2& status);
  // Writes 0 to every field the route set, last hop first.
  static void disconnect(const tGUID& device, const char* source, const char* destination, tStatus2& status);

  // The running pool; null with kRoutingNotRunning, or on an error status.
  static tPoolOfRoutingPools* running(tStatus2& status);

  // What the pool holds (tests, the host program).
  tRoutingDeviceNode* deviceNode(const tGUID& device) const;
  uint32_t deviceCount() const;
  const nVQTOV210::tTopographyInformation* deviceTopography(const tGUID& device) const;
  bool isReservedAll(const tGUID& device) const;
  uint32_t routeCount(const tGUID& device) const;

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

  struct tDevice {
    tGUID device;
    tRoutingDeviceNode* node;
    tObject* object;  // the topography instance, released through its class
    nVQTOV230::iReferenceCountingTopography* topography;
    bool reserved;
  };
  struct tHop {
    uint32_t place;
    uint32_t record;
  };
  struct tRoute {
    tGUID device;
    uint32_t source;
    uint32_t destination;
    std::vector<tHop> hops;
  };

  void add(const tGUID& device, tRoutingDeviceNode& node, tStatus2& status);
  tRoutingDeviceNode* remove(const tGUID& device, tStatus2& status);
  void reserve(const tGUID& device, bool take, tStatus2& status);
  void plan(const tGUID& device, const char* source, const char* destination, bool make, tStatus2& status);
  // Under the lock: the device's index or -1; its entry or null; its entry
  // or null with kRoutingDeviceUnknown.
  long findDevice(const tGUID& device) const;
  tDevice* lookup(const tGUID& device);
  const tDevice* lookup(const tGUID& device) const;
  tDevice* known(const tGUID& device, tStatus2& status);
  // The hops from source to destination, empty when there is none.
  std::vector<tHop> shortestPath(const tDevice& board, const nVQTOV210::tTopographyInformation& graph,
                                 uint32_t source, uint32_t destination) const;
  // Each hop's record written (or zeroed), then each routable read back.
  static void writeHops(const tRoutingDeviceNode& node, const std::vector<tHop>& hops, size_t count, bool undo,
                        tStatus2& status);

  mutable std::mutex _lock;
  tTerminals _taken;
  tTerminals _nonRoutable;
  std::vector<tDevice> _devices;
  std::vector<tRoute> _routes;
};

}  // namespace nVQTOV210

namespace nPlatformHarness {
// Which routing pool the framework runs with (null: none).
void setRoutingPool(nVQTOV210::tPoolOfRoutingPools* pool);
}  // namespace nPlatformHarness

using nVQTOV210::tPoolOfRoutingPools;
