// The pool of routing pools' routing devices and its small route planner.
#include <cstring>

#include "objects/tClass.h"
#include "routing/terminalPool.h"

namespace nVQTOV210 {

namespace {

constexpr const char* kFile = "tPoolOfRoutingPools";
// Fills the slots of vertices no edge has reached. The walk back in shortestPath starts at a
// reached vertex and stops at the source, so it never uses this as an edge index.
constexpr uint32_t kNoHop = 0xFFFFFFFFu;

void raise(tStatus2& status, int32_t code, uint32_t line) { status.setCode(code, kRoutingComponent, kFile, line); }

// A bare code from the broker or a topography, into the status.
void takeCode(tStatus2& status, int32_t code, uint32_t line) {
  // Zero leaves the status untouched; positive codes are passed on as well as negative ones.
  if (code != 0) raise(status, code, line);
}

}  // namespace

void tPoolOfRoutingPools::addDevice(const tGUID& device, tRoutingDeviceNode& node, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = running(status)) pool->add(device, node, status);
}

tRoutingDeviceNode* tPoolOfRoutingPools::removeDevice(const tGUID& device, tStatus2& status) {
  tPoolOfRoutingPools* pool = running(status);
  return pool == nullptr ? nullptr : pool->remove(device, status);
}

void tPoolOfRoutingPools::reserveAll(const tGUID& device, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = running(status)) pool->reserve(device, true, status);
}

void tPoolOfRoutingPools::releaseAll(const tGUID& device, tStatus2& status) {
  if (tPoolOfRoutingPools* pool = running(status)) pool->reserve(device, false, status);
}

void tPoolOfRoutingPools::connect(const tGUID& device, const char* source, const char* destination,
                                  tStatus2& status) {
  if (tPoolOfRoutingPools* pool = running(status)) pool->plan(device, source, destination, true, status);
}

void tPoolOfRoutingPools::disconnect(const tGUID& device, const char* source, const char* destination,
                                     tStatus2& status) {
  if (tPoolOfRoutingPools* pool = running(status)) pool->plan(device, source, destination, false, status);
}

long tPoolOfRoutingPools::findDevice(const tGUID& device) const {
  for (size_t i = 0; i < _devices.size(); ++i)
    if (_devices[i].device == device) return static_cast<long>(i);
  return -1;
}

// The pointer leads into _devices, so it holds only under the lock and until the next push_back or
// erase.
tPoolOfRoutingPools::tDevice* tPoolOfRoutingPools::lookup(const tGUID& device) {
  const long at = findDevice(device);
  return at < 0 ? nullptr : &_devices[static_cast<size_t>(at)];
}

const tPoolOfRoutingPools::tDevice* tPoolOfRoutingPools::lookup(const tGUID& device) const {
  const long at = findDevice(device);
  return at < 0 ? nullptr : &_devices[static_cast<size_t>(at)];
}

tPoolOfRoutingPools::tDevice* tPoolOfRoutingPools::known(const tGUID& device, tStatus2& status) {
  tDevice* board = lookup(device);
  if (board == nullptr) raise(status, kRoutingDeviceUnknown, __LINE__);
  return board;
}

// The lock is held from the duplicate check to the push_back, so two threads cannot both add the
// same GUID. Creating and acquiring the topography therefore run under it and must not call back
// into the pool, whose mutex is not recursive.
void tPoolOfRoutingPools::add(const tGUID& device, tRoutingDeviceNode& node, tStatus2& status) {
  if (status.isFatal()) return;
  std::lock_guard<std::mutex> guard(_lock);
  if (lookup(device) != nullptr) {
    raise(status, kRoutingDeviceKnown, __LINE__);
    return;
  }
  int32_t code = 0;
  tClass* type = tClass::forName(node.topographyClassName(), code);
  tObject* object = type == nullptr ? nullptr : type->newInstance(code);
  auto* topography = objectCast<nVQTOV230::iReferenceCountingTopography>(object);
  if (topography == nullptr) {
    // An instance of the wrong class was still created, so it is deleted through its class; the
    // result of that is dropped in favour of kRoutingNotATopography.
    if (object != nullptr) {
      int32_t ignored = 0;
      type->deleteInstance(object, ignored);
      code = kRoutingNotATopography;
    }
    takeCode(status, code != 0 ? code : kRoutingNotATopography, __LINE__);
    return;
  }
  topography->acquire(code);
  // Only a negative code undoes the creation. With a positive one the device is kept and the code
  // goes into the status after the entry is stored.
  if (code < 0) {
    int32_t ignored = 0;
    type->deleteInstance(object, ignored);
    takeCode(status, code, __LINE__);
    return;
  }
  _devices.push_back({device, &node, object, topography, false});
  takeCode(status, code, __LINE__);
}

// Takes the entry out under the lock, then dismantles a copy of it outside. Routes are dropped
// from the list only; no field is written to the hardware here.
tRoutingDeviceNode* tPoolOfRoutingPools::remove(const tGUID& device, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  tDevice board{};
  {
    // This scope ends before forgetNonRoutable, which locks the same non-recursive mutex and would
    // deadlock inside it.
    std::lock_guard<std::mutex> guard(_lock);
    const long at = findDevice(device);
    if (at < 0) {
      raise(status, kRoutingDeviceUnknown, __LINE__);
      return nullptr;
    }
    board = _devices[static_cast<size_t>(at)];
    _devices.erase(_devices.begin() + at);
    for (size_t i = _routes.size(); i > 0; --i)
      if (_routes[i - 1].device == device) _routes.erase(_routes.begin() + static_cast<long>(i - 1));
  }
  forgetNonRoutable(device);
  int32_t code = 0;
  board.topography->release(code);
  int32_t ignored = 0;
  tClass* type = board.object->getClass(ignored);
  if (type != nullptr) type->deleteInstance(board.object, ignored);
  // The node goes back all the same: its owner must destroy it.
  takeCode(status, code, __LINE__);
  return board.node;
}

void tPoolOfRoutingPools::reserve(const tGUID& device, bool take, tStatus2& status) {
  if (status.isFatal()) return;
  std::lock_guard<std::mutex> guard(_lock);
  tDevice* board = known(device, status);
  if (board == nullptr) return;
  // One comparison catches both misuses: true against true is a second reserveAll, false against
  // false a releaseAll with nothing reserved.
  if (board->reserved == take) {
    raise(status, kRoutingNotAllowed, __LINE__);
    return;
  }
  board->reserved = take;
}

// Searches breadth first along the direction of the edges, so the first arrival has the fewest
// hops; between equal paths, frontier order and then edge table order decide. The caller must hold
// the lock, as _nonRoutable is read here. Edge ends are used as vertex indexes, so they must be
// below vertexCount.
std::vector<tPoolOfRoutingPools::tHop> tPoolOfRoutingPools::shortestPath(const tDevice& board,
                                                                         const tTopographyInformation& graph,
                                                                         uint32_t source,
                                                                         uint32_t destination) const {
  const tRoutingDeviceNode& node = *board.node;
  auto usable = [&](uint32_t v) {
    const tTopographyVertex& vertex = graph.vertices[v];
    // Sets from 32 up are refused before the shift, which would be undefined on a 32-bit mask.
    // With mask 5 (binary 101), set 2 passes and set 1 does not.
    if (vertex.terminalSet != kNoTerminalSet && (vertex.terminalSet >= 32 || (node.terminalSetsMask() >> vertex.terminalSet & 1) == 0))
      return false;
    // Uses find rather than isNonRoutable, which would lock the mutex that plan already holds.
    return find(_nonRoutable, board.device, vertex.name) < 0;
  };
  // An edge counts only if its place has an attached routable and its record lies within that
  // place's slice. writeHops relies on this and tests neither again.
  auto hopOf = [&](const tTopographyEdge& edge) {
    const tRoutableSlot* slot = node.slot(edge.place);
    return slot != nullptr && slot->attached && slot->routable != nullptr && edge.record < slot->count;
  };
  std::vector<tHop> hops;
  if (!usable(source) || !usable(destination)) return hops;
  // Breadth first: the edge that first reached each vertex.
  std::vector<uint32_t> reachedBy(graph.vertexCount, kNoHop);
  std::vector<uint32_t> frontier{source};
  std::vector<bool> seen(graph.vertexCount, false);
  seen[source] = true;
  while (!frontier.empty() && !seen[destination]) {
    std::vector<uint32_t> next;
    for (uint32_t at : frontier) {
      for (uint32_t e = 0; e < graph.edgeCount; ++e) {
        const tTopographyEdge& edge = graph.edges[e];
        if (edge.from != at || seen[edge.to] || !hopOf(edge) || !usable(edge.to)) continue;
        // Marked on discovery rather than on expansion, so a vertex enters the frontier once and
        // keeps the first edge that reached it.
        seen[edge.to] = true;
        reachedBy[edge.to] = e;
        next.push_back(edge.to);
      }
    }
    frontier.swap(next);
  }
  // Connecting a terminal to itself also gives no hops, which plan reports as kRoutingNoPath.
  if (!seen[destination] || source == destination) return hops;
  // Walks back from the destination, putting each hop in front. If edge 4 leads from the source to
  // a middle vertex and edge 7 from there to the destination, 7 goes in first and 4 before it,
  // giving 4, 7.
  for (uint32_t v = destination; v != source; v = graph.edges[reachedBy[v]].from)
    hops.insert(hops.begin(), tHop{graph.edges[reachedBy[v]].place, graph.edges[reachedBy[v]].record});
  return hops;
}

void tPoolOfRoutingPools::writeHops(const tRoutingDeviceNode& node, const std::vector<tHop>& hops, size_t count,
                                    bool undo, tStatus2& status) {
  // A route is made hop by hop and stops at the first refusal; it is taken
  // back field by field, every one tried, the first refusal reported.
  auto undoStep = [&status](tStatus2& step) {
    if (step.isFatal() && !status.isFatal()) raise(status, step.getCode(), __LINE__);
  };
  for (size_t i = 0; i < count && (undo || !status.isFatal()); ++i) {
    const tHop& hop = undo ? hops[count - 1 - i] : hops[i];
    const tRoutableSlot& slot = *node.slot(hop.place);
    const tComponentConfigurationNode& record = slot.records[hop.record];
    if (!undo) {
      slot.routable->writeFields(record.pairs, record.pairs + record.pairCount, status);
      continue;
    }
    for (uint32_t p = 0; p < record.pairCount; ++p) {
      // A new status for each field keeps one refusal from carrying over into the next write.
      tStatus2 step;
      slot.routable->writeField(record.pairs[p].handle, 0, step);
      undoStep(step);
    }
  }
  // Each routable touched pushes its writes out once.
  for (size_t i = 0; i < count && (undo || !status.isFatal()); ++i) {
    bool before = false;
    // For hops on places 0, 1, 0 the third finds its place among the earlier ones, so places 0 and
    // 1 are read back once each.
    for (size_t j = 0; j < i; ++j) before = before || hops[j].place == hops[i].place;
    if (before) continue;
    tStatus2 step;
    // When a route is made, the read-back reports into the caller's status, so a failure here
    // makes plan undo the route just as a failed write does.
    node.slot(hops[i].place)->routable->readBack(undo ? step : status);
    undoStep(step);
  }
}

void tPoolOfRoutingPools::plan(const tGUID& device, const char* source, const char* destination, bool make,
                               tStatus2& status) {
  if (status.isFatal()) return;
  std::lock_guard<std::mutex> guard(_lock);
  const tDevice* entry = known(device, status);
  if (entry == nullptr) return;
  const tDevice& board = *entry;
  const tTopographyInformation* graph = board.topography->getTopographyInformation();
  if (graph == nullptr) {
    raise(status, kRoutingMissingObject, __LINE__);
    return;
  }
  const uint32_t from = graph->findVertex(source);
  const uint32_t to = graph->findVertex(destination);
  if (from >= graph->vertexCount || to >= graph->vertexCount) {
    raise(status, kRoutingUnknownTerminal, __LINE__);
    return;
  }
  // Routes are matched by direction, so A to B and B to A are separate entries. From here on this
  // local hides the method of the same name.
  long known = -1;
  for (size_t i = 0; i < _routes.size() && known < 0; ++i)
    if (_routes[i].device == device && _routes[i].source == from && _routes[i].destination == to)
      known = static_cast<long>(i);
  if (!make) {
    if (known < 0) {
      raise(status, kRoutingNotConnected, __LINE__);
      return;
    }
    // The hops are copied first because the erase destroys the entry. The route is forgotten even
    // if a zeroing write then fails.
    const std::vector<tHop> hops = _routes[static_cast<size_t>(known)].hops;
    _routes.erase(_routes.begin() + known);
    writeHops(*board.node, hops, hops.size(), true, status);
    return;
  }
  // The reservation matters only when making a route; a disconnect has already returned above and
  // works on a reserved board too.
  if (known >= 0 || board.reserved) {
    raise(status, kRoutingTerminalTaken, __LINE__);
    return;
  }
  std::vector<tHop> hops = shortestPath(board, *graph, from, to);
  if (hops.empty()) {
    raise(status, kRoutingNoPath, __LINE__);
    return;
  }
  writeHops(*board.node, hops, hops.size(), false, status);
  if (status.isFatal()) {
    // What was written goes back; the write's error is the one reported.
    tStatus2 undo;
    writeHops(*board.node, hops, hops.size(), true, undo);
    return;
  }
  // Stored only after the writes and read-backs went through, so a failed connect leaves no entry
  // to disconnect.
  _routes.push_back({device, from, to, std::move(hops)});
}

tRoutingDeviceNode* tPoolOfRoutingPools::deviceNode(const tGUID& device) const {
  std::lock_guard<std::mutex> guard(_lock);
  const tDevice* board = lookup(device);
  return board == nullptr ? nullptr : board->node;
}

uint32_t tPoolOfRoutingPools::deviceCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<uint32_t>(_devices.size());
}

const tTopographyInformation* tPoolOfRoutingPools::deviceTopography(const tGUID& device) const {
  std::lock_guard<std::mutex> guard(_lock);
  const tDevice* board = lookup(device);
  return board == nullptr ? nullptr : board->topography->getTopographyInformation();
}

bool tPoolOfRoutingPools::isReservedAll(const tGUID& device) const {
  std::lock_guard<std::mutex> guard(_lock);
  const tDevice* board = lookup(device);
  return board != nullptr && board->reserved;
}

uint32_t tPoolOfRoutingPools::routeCount(const tGUID& device) const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t count = 0;
  for (const tRoute& route : _routes) count += route.device == device ? 1 : 0;
  return count;
}

}  // namespace nVQTOV210
