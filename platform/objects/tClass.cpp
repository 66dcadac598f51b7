/*
 * Keeps a process-wide registry of classes so that objects can be created from a name or a token.
 * Constructing a tClassImplementation links that same object into a listing and two hash indexes
 * under the registry's lock, and its destructor unlinks it. Lookups return a pointer to the
 * registered object itself, not a copy, so it is valid only while the registration lives. Creating
 * and releasing instances then goes through the entry's function pointers without the registry's
 * lock.
 */
#include "objects/tClass.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "hob/memory.h"
#include "objects/tObject.h"

namespace nVQJEX100 {

// Registered classes, oldest first, for listings; lookups by name and by
// token go through two hash indexes chained through the entries themselves,
// so registration and lookup cost the same with ten classes or a thousand
// and the broker allocates nothing for them. Registration happens at module
// load and lookups from any thread, so the registry has a lock of its own.
struct tBrokerRegistry {
  static constexpr uint32_t kBuckets = 256;  // a power of two

  std::mutex lock;
  tClassImplementation* head = nullptr;
  tClassImplementation* tail = nullptr;
  tClassImplementation* byName[kBuckets] = {};
  tClassImplementation* byToken[kBuckets] = {};

  static tBrokerRegistry& instance() {
    // Built on first use, so registrations made by static constructors work in whatever order
    // those run. As it is complete before such a constructor returns, it is also destroyed after
    // that object.
    static tBrokerRegistry r;
    return r;
  }

  static uint32_t nameBucket(const char* name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
      hash = (hash ^ *c) * 16777619u;
    }
    // The mask keeps the low 8 bits, which equals a modulo only because kBuckets is a power of
    // two.
    return hash & (kBuckets - 1);
  }
  static uint32_t tokenBucket(tClassToken token) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(token);
    // The shift leaves the top 8 bits of the product, 0 to 255, which covers exactly 256 buckets;
    // a larger kBuckets would leave the extra ones empty.
    return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 56) & (kBuckets - 1);
  }

  // Under the lock.
  tClassImplementation* findName(const char* name) {
    for (tClassImplementation* e = byName[nameBucket(name)]; e != nullptr; e = e->_nextByName) {
      if (std::strcmp(e->_name, name) == 0) return e;
    }
    return nullptr;
  }
  tClassImplementation* findToken(tClassToken token) {
    for (tClassImplementation* e = byToken[tokenBucket(token)]; e != nullptr; e = e->_nextByToken) {
      if (e->_token == token) return e;
    }
    return nullptr;
  }
  template <class Visit>
  void forEach(Visit visit) {
    for (tClassImplementation* entry = head; entry != nullptr; entry = entry->_next) visit(*entry);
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
    // The buckets are computed from _name and _token, so both have to be set before append and
    // stay unchanged until remove.
    tClassImplementation*& names = byName[nameBucket(entry->_name)];
    entry->_nextByName = names;
    names = entry;
    tClassImplementation*& tokens = byToken[tokenBucket(entry->_token)];
    entry->_nextByToken = tokens;
    tokens = entry;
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
    unchain(byName[nameBucket(entry->_name)], entry, &tClassImplementation::_nextByName);
    unchain(byToken[tokenBucket(entry->_token)], entry, &tClassImplementation::_nextByToken);
  }

 private:
  static void unchain(tClassImplementation*& chain, tClassImplementation* entry,
                      tClassImplementation* tClassImplementation::*link) {
    // Walks by the address of each link, so removing the first entry of a chain needs no special
    // case. The member pointer picks which of the two indexes is edited.
    for (tClassImplementation** at = &chain; *at != nullptr; at = &((*at)->*link)) {
      if (*at != entry) continue;
      *at = entry->*link;
      entry->*link = nullptr;
      return;
    }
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
  // Both checks and the append share one hold of the lock, so two threads cannot both register the
  // same name or token.
  if (r.findToken(token) != nullptr || r.findName(text) != nullptr) return;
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
    // Runs before _name is deleted, since remove hashes the name to find its bucket.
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
  // A null name skips the search and ends as kBrokerClassNotFound.
  if (name != nullptr) {
    tBrokerRegistry& r = tBrokerRegistry::instance();
    std::lock_guard<std::mutex> guard(r.lock);
    found = r.findName(name);
  }
  if (found == nullptr) status = kBrokerClassNotFound;
  return found;
}

tClass* tClass::forToken(tClassToken token, int32_t& status) {
  if (status < 0) return nullptr;
  tBrokerRegistry& r = tBrokerRegistry::instance();
  std::lock_guard<std::mutex> guard(r.lock);
  tClassImplementation* found = r.findToken(token);
  if (found == nullptr) status = kBrokerClassNotFound;
  return found;
}

tObject* tClass::newInstance(int32_t& status) const { return _create(status); }

void tClass::deleteInstance(tObject* object, int32_t& status) const { _release(object, status); }

}  // namespace nVQJEX100

namespace nPlatformHarness {

uint32_t brokerClassCount() {
  uint32_t count = 0;
  // The visitor is a plain function pointer, so the lambda captures nothing and reaches the
  // counter through the context pointer.
  forEachBrokerClass([](const nVQJEX100::tClass&, void* c) { ++*static_cast<uint32_t*>(c); }, &count);
  return count;
}

void forEachBrokerClass(void (*visit)(const nVQJEX100::tClass& entry, void* context), void* context) {
  nVQJEX100::tBrokerRegistry& r = nVQJEX100::tBrokerRegistry::instance();
  std::lock_guard<std::mutex> guard(r.lock);
  // The lock is held while visit runs and is not recursive, so visit must not look up, register or
  // withdraw a class.
  r.forEach([&](const nVQJEX100::tClassImplementation& e) { visit(e, context); });
}

}  // namespace nPlatformHarness
