#include "objects/tClass.h"

#include <cstring>
#include <mutex>

#include "hob/memory.h"
#include "objects/tObject.h"

namespace nVQJEX100 {

// Registered classes, oldest first. Registration happens at module load and
// lookups from any thread, so the list has a lock of its own.
struct tBrokerRegistry {
  std::mutex lock;
  tClassImplementation* head = nullptr;
  tClassImplementation* tail = nullptr;

  static tBrokerRegistry& instance() {
    static tBrokerRegistry r;
    return r;
  }

  // Under the lock.
  template <class Match>
  tClassImplementation* find(Match match) {
    for (tClassImplementation* entry = head; entry != nullptr; entry = entry->_next) {
      if (match(*entry)) return entry;
    }
    return nullptr;
  }

  void append(tClassImplementation* entry) {
    entry->_previous = tail;
    entry->_next = nullptr;
    if (tail != nullptr) {
      tail->_next = entry;
    } else {
      head = entry;
    }
    tail = entry;
  }

  void remove(tClassImplementation* entry) {
    if (entry->_previous != nullptr) {
      entry->_previous->_next = entry->_next;
    } else {
      head = entry->_next;
    }
    if (entry->_next != nullptr) {
      entry->_next->_previous = entry->_previous;
    } else {
      tail = entry->_previous;
    }
    entry->_previous = entry->_next = nullptr;
  }
};

tClassImplementation::tClassImplementation(const tString& name, tCreateFunction create, tReleaseFunction release,
                                           tClassToken token) {
  _create = create;
  _release = release;
  _token = token;
  if (name.failed() || name.empty() || create == nullptr || release == nullptr || token == nullptr) return;

  tBrokerRegistry& r = tBrokerRegistry::instance();
  std::lock_guard<std::mutex> guard(r.lock);
  const char* text = name.c_str();
  if (r.find([&](const tClassImplementation& e) { return e._token == token || std::strcmp(e._name, text) == 0; })) {
    return;
  }
  auto* copy = static_cast<char*>(_memNewUsingCRT(name.size() + 1, 0));
  if (copy == nullptr) return;
  std::memcpy(copy, text, name.size() + 1);
  _name = copy;
  r.append(this);
  _registered = true;
}

tClassImplementation::~tClassImplementation() {
  if (!_registered) return;
  {
    tBrokerRegistry& r = tBrokerRegistry::instance();
    std::lock_guard<std::mutex> guard(r.lock);
    r.remove(this);
  }
  _memDelete(_name);
  _name = nullptr;
  _registered = false;
}

tClass* tClass::forName(const tString& name, int32_t& status) { return forName(name.c_str(), status); }

tClass* tClass::forName(const char* name, int32_t& status) {
  if (status < 0) return nullptr;
  tClassImplementation* found = nullptr;
  if (name != nullptr) {
    tBrokerRegistry& r = tBrokerRegistry::instance();
    std::lock_guard<std::mutex> guard(r.lock);
    found = r.find([&](const tClassImplementation& e) { return std::strcmp(e.getName(), name) == 0; });
  }
  if (found == nullptr) status = kBrokerClassNotFound;
  return found;
}

tClass* tClass::forToken(tClassToken token, int32_t& status) {
  if (status < 0) return nullptr;
  tBrokerRegistry& r = tBrokerRegistry::instance();
  std::lock_guard<std::mutex> guard(r.lock);
  tClassImplementation* found = r.find([&](const tClassImplementation& e) { return e.getToken() == token; });
  if (found == nullptr) status = kBrokerClassNotFound;
  return found;
}

tObject* tClass::newInstance(int32_t& status) const { return _create(status); }

void tClass::deleteInstance(tObject* object, int32_t& status) const { _release(object, status); }

}  // namespace nVQJEX100

namespace nPlatformHarness {

uint32_t brokerClassCount() {
  uint32_t count = 0;
  forEachBrokerClass([](const nVQJEX100::tClass&, void* c) { ++*static_cast<uint32_t*>(c); }, &count);
  return count;
}

void forEachBrokerClass(void (*visit)(const nVQJEX100::tClass& entry, void* context), void* context) {
  nVQJEX100::tBrokerRegistry& r = nVQJEX100::tBrokerRegistry::instance();
  std::lock_guard<std::mutex> guard(r.lock);
  r.find([&](const nVQJEX100::tClassImplementation& e) {
    visit(e, context);
    return false;
  });
}

}  // namespace nPlatformHarness
