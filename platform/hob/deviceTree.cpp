/*
 * Keeps an in-memory device tree that answers property and object lookups from what a test has
 * stored in it. Constructing or installing a tree publishes it through one atomic pointer, which
 * getDeviceTree hands out; callers then reach nodes by id or by enumeration. The tree's lock
 * covers its node and observer lists, while each node has a lock of its own for its properties, so
 * scripting one node does not hold up lookups. Callers get plain pointers, so the tree must
 * outlive their use of it and of its nodes.
 */
#include "hob/deviceTree.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "hob/memory.h"

namespace nPlatformHarness {
namespace {
// Not an owner: null means no tree is installed, and whoever created the tree still destroys it.
std::atomic<tDeviceTreeStandIn*> gInstalled{nullptr};
}  // namespace

struct tDeviceTreeStandIn::tNodes {
  std::mutex lock;
  // Nodes are held by pointer so that their addresses survive growth of the vector; byId and the
  // references addNode returns rely on that.
  std::vector<std::unique_ptr<tNode>> list;
  // The first node of each id: a lookup per board at load stays O(1) with
  // many boards in the tree.
  std::unordered_map<uint32_t, tNode*> byId;
  // Borrowed records, kept in registration order because askPowerSuspend walks them in that order.
  std::vector<nVQHOB170::nDeviceEvents::tPowerSuspendRegistration*> powerSuspend;
};

struct tDeviceTreeStandIn::tNode::tProperties {
  // Mutable, like the read counts, because the const getters lock and count too.
  mutable std::mutex lock;
  std::map<uint32_t, uint32_t> words;
  std::map<uint32_t, std::vector<uint8_t>> blocks;
  // Looked up before words, so a scripted code wins even when the property has a value.
  std::map<uint32_t, int32_t> failures;
  mutable std::map<uint32_t, uint32_t> reads;
  // A list instead of a map, since a node may hold several objects of one kind and findObject
  // counts them in insertion order.
  std::vector<std::pair<uint32_t, DEVICE_OBJECT*>> objects;
};

// The newest tree replaces one installed earlier; the earlier one stays usable but needs install()
// to become current again.
tDeviceTreeStandIn::tDeviceTreeStandIn() : _nodes(new tNodes) { gInstalled.store(this); }

void tDeviceTreeStandIn::install() { gInstalled.store(this); }

tDeviceTreeStandIn::~tDeviceTreeStandIn() {
  tDeviceTreeStandIn* self = this;
  // Clears the pointer only if it still names this tree. With A built and then B, destroying A
  // leaves B installed; destroying B leaves none, as A is not brought back.
  gInstalled.compare_exchange_strong(self, nullptr);
  delete _nodes;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::addNode(uint32_t id, uint32_t kind) {
  std::lock_guard<std::mutex> guard(_nodes->lock);
  _nodes->list.push_back(std::make_unique<tNode>(id, kind));
  // emplace keeps an existing entry, so with a duplicate id findNode goes on returning the first
  // node while enumerateNodes lists both.
  _nodes->byId.emplace(id, _nodes->list.back().get());
  return *_nodes->list.back();
}

void tDeviceTreeStandIn::registerPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration,
                                              int32_t& status) {
  if (status < 0) return;
  // Rejecting a null observer here is what lets askPowerSuspend call through the pointer without a
  // check.
  if (registration.size != nVQHOB170::nDeviceEvents::kPowerSuspendRegistrationSize ||
      registration.version != nVQHOB170::nDeviceEvents::kPowerSuspendRegistrationVersion ||
      registration.observer == nullptr) {
    status = -50005;
    return;
  }
  std::lock_guard<std::mutex> guard(_nodes->lock);
  // Records are compared by address. Without this check a record registered twice would be asked
  // twice, and one unregister would leave a dangling entry behind.
  for (const auto* known : _nodes->powerSuspend)
    if (known == &registration) return;
  _nodes->powerSuspend.push_back(&registration);
}

void tDeviceTreeStandIn::unregisterPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration) {
  std::lock_guard<std::mutex> guard(_nodes->lock);
  auto& list = _nodes->powerSuspend;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == &registration) {
      list.erase(it);
      return;
    }
  }
}

// The lock is not recursive, so an observer must not register or unregister from within its
// answer.
bool tDeviceTreeStandIn::askPowerSuspend(uint32_t state, uint32_t reason, const int32_t* code) {
  // Under the lock: an observer that unregisters waits until it has been
  // asked, so none is asked after it is gone.
  std::lock_guard<std::mutex> guard(_nodes->lock);
  bool agreed = true;
  // The call stands left of the && so that it runs whatever came before. If the first observer
  // answers false and the second true, both are asked and the result is false; the other order
  // would skip the second.
  for (auto* registration : _nodes->powerSuspend) agreed = registration->observer->confirmPowerSuspend(state, reason, code) && agreed;
  return agreed;
}

uint32_t tDeviceTreeStandIn::powerSuspendRegistrations() const {
  std::lock_guard<std::mutex> guard(_nodes->lock);
  return static_cast<uint32_t>(_nodes->powerSuspend.size());
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::addBridgeBoard(uint32_t id, uint32_t subsystemId) {
  return addNode(id, fourCharacterCode(" daq"))
      .setU32(kDevicePropertyDeviceId, 0xC4C4)
      .setU32(kDevicePropertySubsystemId, subsystemId);
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::addUsbBoard(uint32_t id, uint32_t productId) {
  return addNode(id, fourCharacterCode(" daq")).setU32(kDevicePropertyDeviceId, productId);
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::addSimulatedBoard(uint32_t id) {
  return addNode(id, fourCharacterCode(" daq")).setU32(kDevicePropertyDeviceId, kSimulatedDeviceId);
}

iDevice* tDeviceTreeStandIn::findNode(uint32_t id) {
  std::lock_guard<std::mutex> guard(_nodes->lock);
  auto found = _nodes->byId.find(id);
  return found == _nodes->byId.end() ? nullptr : found->second;
}

uint32_t tDeviceTreeStandIn::enumerateNodes(uint32_t scope, iDevice** nodes, uint32_t capacity) {
  if (scope != kDeviceTreeAllNodes) return 0;
  std::lock_guard<std::mutex> guard(_nodes->lock);
  uint32_t count = static_cast<uint32_t>(_nodes->list.size());
  // The count returned is the full one even if fewer were copied: three nodes with capacity 2 fill
  // two slots and return 3. A null array is never written.
  for (uint32_t i = 0; i < count && i < capacity && nodes != nullptr; ++i) nodes[i] = _nodes->list[i].get();
  return count;
}

tDeviceTreeStandIn::tNode::tNode(uint32_t id, uint32_t kind) : _id(id), _kind(kind), _properties(new tProperties) {}
tDeviceTreeStandIn::tNode::~tNode() { delete _properties; }

uint32_t tDeviceTreeStandIn::tNode::getId() const { return _id; }
uint32_t tDeviceTreeStandIn::tNode::getKind() const { return _kind; }

uint32_t tDeviceTreeStandIn::tNode::getU32Property(uint32_t property, int32_t& status) const {
  // A call that arrives with an error is not counted as a read.
  if (status < 0) return 0;
  std::lock_guard<std::mutex> guard(_properties->lock);
  // Counted before the lookups, so reads that fail or find nothing show up in reads() as well.
  _properties->reads[property]++;
  auto failure = _properties->failures.find(property);
  if (failure != _properties->failures.end()) {
    status = failure->second;
    return 0;
  }
  auto word = _properties->words.find(property);
  if (word == _properties->words.end()) {
    status = kDevicePropertyNotFound;
    return 0;
  }
  return word->second;
}

void tDeviceTreeStandIn::tNode::setU32Property(uint32_t property, uint32_t value, int32_t& status) {
  if (status < 0) return;
  std::lock_guard<std::mutex> guard(_properties->lock);
  _properties->words[property] = value;
}

// Scripted failures and read counts cover u32 properties only; a block that exists can fail here
// only for lack of memory.
void* tDeviceTreeStandIn::tNode::queryProperty(uint32_t property, uint32_t* size, int32_t* status) const {
  // Cleared first so that each null return also reports size 0.
  if (size != nullptr) *size = 0;
  std::lock_guard<std::mutex> guard(_properties->lock);
  auto block = _properties->blocks.find(property);
  if (block == _properties->blocks.end()) return nullptr;
  size_t bytes = block->second.size();
  // An empty block still comes back as a (one-byte) buffer, so that "no
  // block" and "empty block" stay apart.
  void* copy = _memNewUsingCRT(bytes == 0 ? 1 : bytes, kMemNonPaged, status);
  if (copy == nullptr) return nullptr;
  if (bytes != 0) std::memcpy(copy, block->second.data(), bytes);
  if (size != nullptr) *size = static_cast<uint32_t>(bytes);
  return copy;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::setU32(uint32_t property, uint32_t value) {
  std::lock_guard<std::mutex> guard(_properties->lock);
  _properties->words[property] = value;
  return *this;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::setBlock(uint32_t property, const void* data, size_t length) {
  std::lock_guard<std::mutex> guard(_properties->lock);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Null data counts as length 0, whatever length says. The block then exists but is empty, so
  // queryProperty returns a buffer with size 0 instead of null.
  _properties->blocks[property].assign(bytes, bytes + (bytes != nullptr ? length : 0));
  return *this;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::setIdentifier(const uint8_t (&guid)[16]) {
  // 0x18 is 24, the length of the whole block: 8 header bytes plus the 16 of the GUID, low byte
  // first.
  uint8_t block[24] = {0x18, 0, 0, 0, 0x01, 0, 0, 0};  // size and version of the block
  std::memcpy(block + 8, guid, sizeof guid);
  return setBlock(kDevicePropertyIdentifier, block, sizeof block);
}

// A failure scripted with failU32 and the read count both stay, so a removed property can still
// answer with the scripted code.
tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::removeProperty(uint32_t property) {
  std::lock_guard<std::mutex> guard(_properties->lock);
  _properties->words.erase(property);
  _properties->blocks.erase(property);
  return *this;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::failU32(uint32_t property, int32_t code) {
  std::lock_guard<std::mutex> guard(_properties->lock);
  if (code == 0)
    _properties->failures.erase(property);
  else
    _properties->failures[property] = code;
  return *this;
}

DEVICE_OBJECT* tDeviceTreeStandIn::tNode::findObject(uint32_t kind, uint32_t index) const {
  std::lock_guard<std::mutex> guard(_properties->lock);
  // The index counts down on matching kinds only. For objects of kinds X, Y, X, asking for X with
  // index 1 passes the first X, skips Y and returns the third.
  for (const auto& [objectKind, device] : _properties->objects) {
    if (objectKind != kind) continue;
    if (index == 0) return device;
    --index;
  }
  return nullptr;
}

tDeviceTreeStandIn::tNode& tDeviceTreeStandIn::tNode::addObject(uint32_t kind, DEVICE_OBJECT* device) {
  std::lock_guard<std::mutex> guard(_properties->lock);
  if (device != nullptr) {
    _properties->objects.emplace_back(kind, device);
  } else {
    std::erase_if(_properties->objects, [kind](const auto& object) { return object.first == kind; });
  }
  return *this;
}

uint32_t tDeviceTreeStandIn::tNode::reads(uint32_t property) const {
  std::lock_guard<std::mutex> guard(_properties->lock);
  auto found = _properties->reads.find(property);
  return found == _properties->reads.end() ? 0 : found->second;
}

}  // namespace nPlatformHarness

iDeviceTree* iDeviceTree::getDeviceTree() { return nPlatformHarness::gInstalled.load(); }
