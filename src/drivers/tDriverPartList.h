// What a board driver's hardware creation built, as one list: each part
// with the stage that built it, the resource-type name and index it is
// parked under (none for parts that are not parked: strategies, reservers,
// objects the pools sit on), what it is for listings, and how it goes.
// Population walks the list in order, a teardown destroys a stage's parts
// newest first, and a part is destroyed exactly once.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "framework/tResourcePool.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "support/tVector.h"

namespace nVQTESSL100 {

template <class tStage>
struct tDriverPart {
  tStage stage;
  const char* name;  // the resource-type name; null: not parked
  uint32_t index;
  const char* kind;  // what it is, for listings
  iLeafResourcePool* leaf;
  void* object;  // a part that is no leaf pool
  void (*destroy)(tDriverPart& part, tStatus2& status);
};

// The ways a part goes: a pool made with its class's `new`, an object made
// with moduleNew, a resource through its factory (on a status of its own
// that the caller's then takes by the merge rule).
template <class T, class tPart>
void deletePartPool(tPart& part, tStatus2&) {
  delete static_cast<T*>(part.leaf);
  part.leaf = nullptr;
}
template <class T, class tPart>
void deletePartObject(tPart& part, tStatus2&) {
  moduleDelete(static_cast<T*>(part.object));
  part.object = nullptr;
}
template <class T, void (*kDestroy)(T*, tStatus2&), class tPart>
void destroyPartResource(tPart& part, tStatus2& status) {
  tStatus2 own;
  kDestroy(static_cast<T*>(part.leaf), own);
  mergeStatus(status, own);
  part.leaf = nullptr;
}

// Parks every part that has a name and a pool in the resource pool, in
// list order, under one identifier of the board's GUID renamed and
// re-indexed between additions (a failed rename: kErrOutOfMemory). Stops
// at the first error. Parts that are no pool, or that a stage left without
// one, are not parked: a reservation must never reach a null pool.
template <class tParts>
void parkParts(const tParts& parts, tResourcePool& pool, const tGUID& device, tStatus2& status,
               const char* source) {
  tGeneralIdentifier id;
  id.setDevice(device);
  for (const auto& p : parts) {
    if (failed(status)) return;
    if (p.name == nullptr || p.leaf == nullptr) continue;
    id.setTypeName(p.name, status);
    id.setIndex(p.index);
    if (!failed(status) && !id.isSound()) setStatus(status, kErrOutOfMemory, source, __LINE__);
    if (failed(status)) return;
    pool.addResource(id, p.leaf, status);
  }
}

template <class tStage>
class tDriverPartList {
 public:
  using tPart = tDriverPart<tStage>;

  explicit tDriverPartList(const char* source) : _source(source) {}
  // The owner destroys its parts in its own stage order before it goes.
  ~tDriverPartList() = default;
  tDriverPartList(const tDriverPartList&) = delete;
  tDriverPartList& operator=(const tDriverPartList&) = delete;

  // Appends a part; a list that cannot grow destroys the part at once and
  // gives kErrOutOfMemory.
  void keep(const tPart& part, tStatus2& status) {
    if (_parts.push_back(part)) return;
    tPart lost = part;
    tStatus2 dropped;
    if (lost.destroy != nullptr) lost.destroy(lost, dropped);
    setStatus(status, kErrOutOfMemory, _source, __LINE__);
  }
  // A new pool of type T, kept as a part parked under the name and index
  // (a failed allocation: kErrOutOfMemory). The pool, or null.
  template <class tPool, class... tArgs>
  tPool* keepPool(tStage stage, const char* name, uint32_t index, const char* kind, tStatus2& status,
                  tArgs&&... args) {
    if (failed(status)) return nullptr;
    auto* pool = new tPool(static_cast<tArgs&&>(args)...);
    if (pool == nullptr) {
      setStatus(status, kErrOutOfMemory, _source, __LINE__);
      return nullptr;
    }
    keep(tPart{stage, name, index, kind, pool, nullptr, &deletePartPool<tPool, tPart>}, status);
    return failed(status) ? nullptr : pool;
  }
  // An object made with moduleNew, kept as a part that is not parked.
  template <class T, class... tArgs>
  T* keepObject(tStage stage, uint32_t index, const char* kind, tStatus2& status, tArgs&&... args) {
    if (failed(status)) return nullptr;
    T* object = moduleNew<T>(static_cast<tArgs&&>(args)...);
    if (object == nullptr) {
      setStatus(status, kErrOutOfMemory, _source, __LINE__);
      return nullptr;
    }
    keep(tPart{stage, nullptr, index, kind, nullptr, object, &deletePartObject<T, tPart>}, status);
    return failed(status) ? nullptr : object;
  }
  // Destroys the stage's parts, newest first; each only once.
  void releaseStage(tStage stage, tStatus2& status) {
    for (size_t i = _parts.size(); i-- > 0;) {
      tPart& p = _parts[i];
      if (p.stage != stage || p.destroy == nullptr) continue;
      p.destroy(p, status);
      p.destroy = nullptr;
    }
  }
  // Forgets the list (every part destroyed or never owned).
  void clear() { _parts.clear(); }

  uint32_t size() const { return static_cast<uint32_t>(_parts.size()); }
  const tPart& operator[](uint32_t index) const { return _parts[index]; }
  // The part kept last, or null.
  tPart* last() { return _parts.empty() ? nullptr : &_parts[_parts.size() - 1]; }
  const tPart* begin() const { return _parts.begin(); }
  const tPart* end() const { return _parts.end(); }
  bool containerFailed() const { return _parts.failed(); }
  // The part parked under the name and index, or null.
  const tPart* find(const char* name, uint32_t index) const {
    for (const tPart& p : _parts)
      if (p.name != nullptr && std::strcmp(p.name, name) == 0 && p.index == index) return &p;
    return nullptr;
  }

 private:
  const char* _source;
  tVector<tPart> _parts;
};

}  // namespace nVQTESSL100
