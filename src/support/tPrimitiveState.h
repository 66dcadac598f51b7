// The life state of a primitive, 0 to 5, in one atomically written cell.
// Primitives are entered from framework threads and from interrupt dispatch;
// a single store is atomic, nothing more: readers that need more take the
// primitive's own locks. What each state means is the primitive's affair.
#pragma once

#include <cstdint>

#include "hob/sync.h"

class tPrimitiveState {
 public:
  tPrimitiveState() : _state(0) {}
  virtual ~tPrimitiveState() = default;
  tPrimitiveState(const tPrimitiveState&) = delete;
  tPrimitiveState& operator=(const tPrimitiveState&) = delete;

  virtual void setState0() { _state = 0; }
  virtual void setState1() { _state = 1; }
  virtual void setState2() { _state = 2; }
  virtual void setState3() { _state = 3; }
  virtual void setState4() { _state = 4; }
  virtual void setState5() { _state = 5; }
  virtual bool isState0() const { return _state.get() == 0; }
  virtual bool isState1() const { return _state.get() == 1; }
  virtual bool isState2() const { return _state.get() == 2; }
  virtual bool isState3() const { return _state.get() == 3; }
  virtual bool isState4() const { return _state.get() == 4; }
  virtual bool isState5() const { return _state.get() == 5; }
  virtual uint32_t getState() const { return _state.get(); }

 private:
  tSyncAtomicU32 _state;
};
