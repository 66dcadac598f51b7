// One resource of a supervisor: reserved from the framework's resource pool
// by an identifier (usually the one inside the supervisor's settings copy)
// on behalf of the task's runtime facade, and cast by class token to the
// leaf-pool type the supervisor expects, whose resource it keeps.
//
// The reservation is made, and given back, under a copy of the identifier
// chain taken at reserve time: a later deploy may overwrite the settings the
// identifier pointer points into, and a strategy may write its choice into
// a selector of the chain (which member it granted); either way the release
// reaches the pool, and the member, that granted the reservation, on behalf
// of the facade it was made for. A reserver that goes while it still holds a
// resource gives it back.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tMultiReserver.h"

inline constexpr const char* kSingularReserverSource = "tSingularReserver";

// tLeafPool is a leaf-pool class with its own class token, a tResource type
// and getResource().
template <class tLeafPool>
class tSingularReserver : public iSingularReserver {
 public:
  using tResource = typename tLeafPool::tResource;

  tSingularReserver() = default;
  ~tSingularReserver() override {
    tStatus2 dropped;
    release(dropped);
  }
  tSingularReserver(const tSingularReserver&) = delete;
  tSingularReserver& operator=(const tSingularReserver&) = delete;

  void setFacade(iRuntimeFacade* facade) { _facade = facade; }
  void setIdentifier(const iResourceIdentifier* identifier) { _identifier = identifier; }
  iRuntimeFacade* getFacade() const { return _facade; }
  const iResourceIdentifier* getIdentifier() const { return _identifier; }

  tResource* getResource() const { return _resource; }
  // The chain the held reservation was made under (null while none is held).
  const iResourceIdentifier* getReservedIdentifier() const { return _reservedWith; }

  // kErrNotAllowed while a resource is held; kErrMissingObject without an
  // identifier, or when the pool hands out nothing without saying why;
  // kErrWrongClass for a leaf pool of another type and kErrEmptyLeafPool for
  // one without a resource (both with the reservation given back).
  void reserve(tStatus2& status) override {
    if (failed(status)) return;
    if (_resource != nullptr) {
      setStatus(status, kErrNotAllowed, kSingularReserverSource, __LINE__);
      return;
    }
    if (_identifier == nullptr) {
      setStatus(status, kErrMissingObject, kSingularReserverSource, __LINE__);
      return;
    }
    tResourcePool* pool = tResourcePool::instance(status);
    if (pool == nullptr || failed(status)) return;
    iResourceIdentifier* chain = _identifier->cloneChain(status);
    if (chain == nullptr || failed(status)) {
      delete chain;
      return;
    }
    iLeafResourcePool* leaf = pool->reserveResource(*chain, _facade, status);
    if (leaf == nullptr || failed(status)) {
      if (!failed(status)) setStatus(status, kErrMissingObject, kSingularReserverSource, __LINE__);
      delete chain;
      return;
    }
    tLeafPool* typed = objectCast<tLeafPool>(static_cast<tObject*>(leaf));
    tResource* resource = typed == nullptr ? nullptr : typed->getResource();
    if (resource == nullptr) {
      setStatus(status, typed == nullptr ? kErrWrongClass : kErrEmptyLeafPool, kSingularReserverSource, __LINE__);
      tStatus2 dropped;
      pool->releaseResource(*chain, _facade, dropped);
      delete chain;
      return;
    }
    _resource = resource;
    _reservedWith = chain;
    _reservedFor = _facade;
  }

  // Only when a resource is held; runs whatever the caller's status holds.
  // The resource is forgotten whatever the pool answers.
  void release(tStatus2& status) override {
    if (_resource == nullptr) return;
    {
      tScratchStatus scratch(status);
      tResourcePool* pool = tResourcePool::instance(scratch);
      if (pool != nullptr && !failed(scratch.status())) pool->releaseResource(*_reservedWith, _reservedFor, scratch);
    }
    _resource = nullptr;
    delete _reservedWith;
    _reservedWith = nullptr;
    _reservedFor = nullptr;
  }

 private:
  iRuntimeFacade* _facade = nullptr;
  const iResourceIdentifier* _identifier = nullptr;
  tResource* _resource = nullptr;
  iResourceIdentifier* _reservedWith = nullptr;
  iRuntimeFacade* _reservedFor = nullptr;
};
