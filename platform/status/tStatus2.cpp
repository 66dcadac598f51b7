/*
 * Keeps a status code together with optional details of where it was raised. Both setCode
 * overloads apply the merge rule and then hand over to _allocateImplementationObject, which copies
 * the texts into a pool block and replaces the old details. A status owns one details object at a
 * time and gives it back through release, so pool-allocated and fixed-place details can be swapped
 * freely.
 */
#include "status/tStatus2.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/pool.h"
#include "status/tStatus2Description.h"

namespace {

class tStatus2Details final : public iStatus2Implementation {
 public:
  tStatus2Details(const char* component, const char* file, uint32_t line, const char* description)
      : _line(line) {
    copy(_component, sizeof _component, component);
    copy(_file, sizeof _file, file);
    copy(_description, sizeof _description, description);
  }
  // From the tagged pool, like every other platform allocation, so the
  // fault injector reaches it and its live count shows a lost release.
  static tStatus2Details* make(const char* component, const char* file, uint32_t line, const char* description) {
    // Null from the pool is passed on as null, and the status then holds its code without details.
    void* block = ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(tStatus2Details), kStatus2ImplementationTag);
    return block == nullptr ? nullptr : ::new (block) tStatus2Details(component, file, line, description);
  }
  void release() override {
    // The object was built by placement new, so it is destroyed by hand before its block goes back
    // under the same tag.
    this->~tStatus2Details();
    ExFreePoolWithTag(this, kStatus2ImplementationTag);
  }
  const char* getComponent() const override { return _component; }
  const char* getFile() const override { return _file; }
  uint32_t getLine() const override { return _line; }
  const char* getDescription() const override { return _description; }

 private:
  static void copy(char* to, size_t room, const char* from) {
    // Null becomes empty text, and longer text is cut to fit: a component keeps at most 31
    // characters.
    if (from == nullptr) from = "";
    std::snprintf(to, room, "%s", from);
  }
  char _component[32];
  char _file[160];
  char _description[256];
  uint32_t _line;
};

}  // namespace

int tStatus2::_allocateImplementationObject(int32_t code, const char* component, const char* file,
                                            uint32_t line, const char* description) {
  // Without its details the code still stands: an error is never lost to an
  // allocation failure. The old details go either way, since they describe
  // a code this status no longer holds.
  iStatus2Implementation* fresh = tStatus2Details::make(component, file, line, description);
  // The old details go only after the new ones are built, because the texts passed in may point
  // into them.
  if (_impl != nullptr) _impl->release();
  _impl = fresh;
  _code = code;
  return 1;
}

int tStatus2::_assign(const tStatus2& other) {
  if (&other == this) return 1;
  // Without details on the other side only the code is copied, and no allocation is made.
  if (other._impl == nullptr) {
    if (_impl != nullptr) _impl->release();
    _impl = nullptr;
    _code = other._code;
    return 1;
  }
  // The texts are copied into a new block, even from a fixed source, so the two statuses never
  // share details.
  return _allocateImplementationObject(other._code, other._impl->getComponent(), other._impl->getFile(),
                                       other._impl->getLine(), other._impl->getDescription());
}

void tStatus2::clear() {
  if (_impl != nullptr) _impl->release();
  _impl = nullptr;
  _code = 0;
}

bool tStatus2::setCode(int32_t code, const char* component, const char* file, uint32_t line) {
  // For example, a held 5 gives way to -3, but a held -3 stays when -7 arrives.
  if (!statusMergeTakes(_code, code)) return false;
  return _allocateImplementationObject(code, component, file, line, nullptr) != 0;
}

bool tStatus2::setCode(int32_t code, const char* component, const char* file, uint32_t line,
                       const tStatus2Description* description) {
  if (!statusMergeTakes(_code, code)) return false;
  char text[256];
  text[0] = '\0';
  if (description != nullptr) description->format(text, sizeof text);
  return _allocateImplementationObject(code, component, file, line, text) != 0;
}

size_t tStatus2::toString(char* buffer, size_t length) const {
  if (buffer == nullptr || length == 0) return 0;
  int n;
  if (_impl == nullptr) {
    n = std::snprintf(buffer, length, "%d", static_cast<int>(_code));
  } else {
    n = std::snprintf(buffer, length, "%d (%s:%s:%u)", static_cast<int>(_code), _impl->getComponent(),
                      _impl->getFile(), static_cast<unsigned>(_impl->getLine()));
  }
  if (n < 0) return 0;
  // snprintf returns the length it wanted: with a buffer of 8 and 20 characters wanted, 7 were
  // written.
  return static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length - 1;
}
