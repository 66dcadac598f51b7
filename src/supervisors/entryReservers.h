// The reservations of a supervisor that reserves one resource per entry of
// its settings (the AO channels, the AO banks): one singular reserver per
// entry, in entry order, under a multi-reserver that reserves them all or
// none and releases them newest first. While they are reserved the entries
// may not change which resources they name: each reservation goes back
// under the identifier it was made with.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "toolbox/tMultiReserver.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

template <class tLeafPool>
class tEntryReservers {
 public:
  using tResource = typename tLeafPool::tResource;

  tEntryReservers() = default;
  ~tEntryReservers() { clear(); }
  tEntryReservers(const tEntryReservers&) = delete;
  tEntryReservers& operator=(const tEntryReservers&) = delete;

  // A fresh list of `count` reservers and a multi-reserver over it; only
  // while nothing is reserved (a failed allocation: kErrOutOfMemory under
  // the owner's source).
  void rebuild(uint32_t count, const char* source, tStatus2& status) {
    clear();
    if (count != 0) {
      _reservers = new tEntry[count];
      if (_reservers == nullptr) {
        setStatus(status, kErrOutOfMemory, source, __LINE__);
        return;
      }
      _count = count;
    }
    _multi.reset(new tMultiReserver);
    if (!_multi) {
      setStatus(status, kErrOutOfMemory, source, __LINE__);
      return;
    }
    for (uint32_t i = 0; i < count && !failed(status); ++i) _multi->add(&_reservers[i].reserver, status);
  }
  // Each reserver still holding a resource gives it back as it goes.
  void clear() {
    _multi.reset();
    delete[] _reservers;
    _reservers = nullptr;
    _count = 0;
  }

  // Whether the entries name the resources held now, in order
  // (identifierOf(i): entry i's identifier, null when it cannot be read).
  template <class tIdentifierOf>
  bool holdsTheSame(uint32_t count, tIdentifierOf identifierOf) const {
    if (count != _count) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const iResourceIdentifier* held = _reservers[i].reserver.getReservedIdentifier();
      const iResourceIdentifier* named = identifierOf(i);
      if (held == nullptr || named == nullptr || !held->equalTo(named) || !named->equalTo(held)) return false;
    }
    return true;
  }

  void point(uint32_t i, iRuntimeFacade* facade, const iResourceIdentifier* identifier) {
    _reservers[i].reserver.setFacade(facade);
    _reservers[i].reserver.setIdentifier(identifier);
  }

  // The identifier reservation i was made under (null when it holds nothing).
  const iResourceIdentifier* held(uint32_t i) const {
    return i < _count ? _reservers[i].reserver.getReservedIdentifier() : nullptr;
  }
  tResource* resource(uint32_t i) const { return i < _count ? _reservers[i].reserver.getResource() : nullptr; }
  bool anyReserved() const {
    for (uint32_t i = 0; i < _count; ++i)
      if (resource(i) != nullptr) return true;
    return false;
  }
  uint32_t count() const { return _count; }
  tMultiReserver* multi() const { return _multi.get(); }

 private:
  struct tEntry : tModuleObject {
    tSingularReserver<tLeafPool> reserver;
  };

  tEntry* _reservers = nullptr;
  uint32_t _count = 0;
  tModulePtr<tMultiReserver> _multi;
};

}  // namespace nVQTESSL100
