/*
 * Keeps a linked list of event subscriptions and calls the matching observers synchronously on the
 * thread that posts an event. The factory builds the dispatcher and its state in two separately
 * allocated blocks, and destroying the dispatcher frees both along with any subscriptions left.
 * Adding, removing, counting and posting share one recursive lock. Serial numbers given out on
 * adding fix the delivery order and let a post cope with observers that change the list while it
 * runs.
 */
#include "braidtransport/simulatedEventDispatcher.h"

#include <mutex>
#include <new>

#include "hob/memory.h"

namespace nVQBXL100 {
namespace {
constexpr const char* kSource = "braid/simulatedEvents";
void raise(tStatus2& status, int32_t code, uint32_t line) {
  status.setCode(code, kTransportComponent, kSource, line);
}
}  // namespace

struct tSimulatedEventDispatcher::tState {
  struct tNode {
    tEventSubscription::tContents contents;
    uint64_t serial = 0;
    tNode* next = nullptr;
  };
  // Held while events are delivered, so remove waits for a delivery on
  // another thread; recursive, so an observer may subscribe or unsubscribe.
  std::recursive_mutex lock;
  // Nodes are owned by this list and built by placement new, so each needs an explicit destructor
  // call before its block is released.
  tNode* subscriptions = nullptr;
  uint64_t serial = 0;
  ~tState() {
    while (subscriptions != nullptr) {
      tNode* node = subscriptions;
      subscriptions = node->next;
      node->~tNode();
      _memDelete(node);
    }
  }
};

// The state's destructor frees the remaining nodes, so it has to run before the state's own block
// goes.
tSimulatedEventDispatcher::~tSimulatedEventDispatcher() {
  _state->~tState();
  _memDelete(_state);
}

// Copies the contents into a new node, so the caller's subscription need not outlive the call.
// Adding the same contents twice makes two nodes, and each gets the event.
void tSimulatedEventDispatcher::add(const tEventSubscription& subscription, tStatus2& status) {
  if (status.isFatal()) return;
  const auto* contents = subscription.contents();
  if (contents == nullptr || contents->observer == nullptr) return raise(status, kCodeMissingObject, __LINE__);
  void* block = _memNewUsingCRT(sizeof(tState::tNode), kMemNonPaged);
  if (block == nullptr) return raise(status, kCodeNoMemory, __LINE__);
  auto* node = ::new (block) tState::tNode();
  node->contents = *contents;
  std::lock_guard<std::recursive_mutex> guard(_state->lock);
  // Pre-increment makes the first serial 1, which leaves 0 free as post's "nothing delivered yet"
  // mark.
  node->serial = ++_state->serial;
  tState::tNode** link = &_state->subscriptions;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
}

// Runs even on a failed status, so clean-up after an error still unsubscribes. Takes out one
// matching node, the earliest added; no match changes nothing and raises no code.
void tSimulatedEventDispatcher::remove(const tEventSubscription& subscription, tStatus2& status) {
  const auto* contents = subscription.contents();
  if (contents == nullptr) return raise(status, kCodeMissingObject, __LINE__);
  std::lock_guard<std::recursive_mutex> guard(_state->lock);
  // Walking the links rather than the nodes lets the head be unlinked the same way as any other
  // node.
  for (tState::tNode** link = &_state->subscriptions; *link != nullptr; link = &(*link)->next) {
    if ((*link)->contents == *contents) {
      tState::tNode* found = *link;
      *link = found->next;
      found->~tNode();
      _memDelete(found);
      return;
    }
  }
}

// Returns how many observers were called. The lock stays held through each call, so an observer
// must not wait for another thread that needs this dispatcher.
uint32_t tSimulatedEventDispatcher::post(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                                         const uint8_t* payload, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(_state->lock);
  // The subscriptions present now, in the order added, each looked up again
  // before its call: an observer may have taken one away.
  const uint64_t last = _state->serial;
  uint64_t after = 0;
  uint32_t delivered = 0;
  for (;;) {
    const tState::tNode* found = nullptr;
    // Rescans from the head for the lowest matching serial above the last one delivered. With
    // serials 1, 2 and 3, if observer 1 removes 2 and adds a fourth, the next pass finds 3; 4 lies
    // above last and waits for a later post.
    for (const tState::tNode* n = _state->subscriptions; n != nullptr; n = n->next) {
      const auto& c = n->contents;
      if (n->serial > after && n->serial <= last && c.classId == classId && c.objectId == objectId &&
          c.eventId == eventId && (found == nullptr || n->serial < found->serial))
        found = n;
    }
    if (found == nullptr) return delivered;
    // Serial and observer are copied out before the call because the observer may remove its own
    // node, leaving found dangling.
    after = found->serial;
    iEventObserver* observer = found->contents.observer;
    // A fresh status per call keeps one observer's failure from reaching the next; it is dropped
    // afterwards.
    tStatus2 local;
    observer->onDeviceEvent(classId, objectId, eventId, value, payload, payload + length, local);
    ++delivered;
  }
}

uint32_t tSimulatedEventDispatcher::subscriptionCount() const {
  std::lock_guard<std::recursive_mutex> guard(_state->lock);
  uint32_t count = 0;
  for (const tState::tNode* n = _state->subscriptions; n != nullptr; n = n->next) ++count;
  return count;
}

iEventDispatcher* tEventDispatcherFactory::createEventDispatcher(iMessageDispatcher* transport,
                                                                 const tEventDispatcherParameterSimulated& parameters,
                                                                 tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (transport == nullptr) {
    raise(status, kCodeMissingObject, __LINE__);
    return nullptr;
  }
  void* stateBlock = _memNewUsingCRT(sizeof(tSimulatedEventDispatcher::tState), kMemNonPaged);
  void* block = stateBlock == nullptr ? nullptr : _memNewUsingCRT(sizeof(tSimulatedEventDispatcher), kMemNonPaged);
  // Covers both failures, as the second block is not tried without the first. Nothing has been
  // constructed yet, so raw memory is all there is to give back.
  if (block == nullptr) {
    if (stateBlock != nullptr) _memDelete(stateBlock);
    raise(status, kCodeNoMemory, __LINE__);
    return nullptr;
  }
  auto* state = ::new (stateBlock) tSimulatedEventDispatcher::tState();
  return ::new (block) tSimulatedEventDispatcher(transport, parameters, state);
}

void tEventDispatcherFactory::destroyEventDispatcher(iEventDispatcher* dispatcher, tStatus2&) {
  if (dispatcher == nullptr) return;
  tSimulatedEventDispatcher* made = simulated(dispatcher);
  made->~tSimulatedEventDispatcher();
  _memDelete(made);
}

}  // namespace nVQBXL100
