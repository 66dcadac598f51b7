// The module's own resource identifiers.
//
// tMutableNumberIdentifier selects a member of an interchangeable pool: the
// requested index names the member asked for (-1: any), the current index
// the one the last reservation got; equal to the requested index while
// nothing is held. tYEO_GUIDIdentifier names everything of one device.
//
// Both are brokered value objects: created by class name, cloned through
// their class record, written and read through the broker's accessors.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "objects/externalizable.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tMutableNumberIdentifier : public iResourceIdentifier, public iCloneable {
 public:
  static constexpr uint32_t kAnyMember = 0xFFFFFFFF;

  tMutableNumberIdentifier() = default;
  explicit tMutableNumberIdentifier(uint32_t requested) : _requested(requested), _current(requested) {}
  tMutableNumberIdentifier(const tMutableNumberIdentifier& other)
      : tObject(), iResourceIdentifier(other), _requested(other._requested), _current(other._current) {}
  tMutableNumberIdentifier& operator=(const tMutableNumberIdentifier& other) {
    _requested = other._requested;
    _current = other._current;
    return *this;
  }

  uint32_t getRequestedIndex() const { return _requested; }
  uint32_t getCurrentIndex() const { return _current; }
  // Asking for another member forgets which one was held.
  void setRequestedIndex(uint32_t index) { _requested = _current = index; }
  void setCurrentIndex(uint32_t index) { _current = index; }

  // Both indices: a selector that holds another member is another selector.
  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override { return 0; }
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  tObject* clone(int32_t& status) const override;
  // Requested, then current, each as a signed word.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tMutableNumberIdentifier, iResourceIdentifier)

 private:
  uint32_t _requested = kAnyMember;
  uint32_t _current = kAnyMember;
};

class tYEO_GUIDIdentifier : public iResourceIdentifier, public iCloneable {
 public:
  tYEO_GUIDIdentifier() = default;
  explicit tYEO_GUIDIdentifier(const tGUID& device) : _device(device) {}
  tYEO_GUIDIdentifier(const tYEO_GUIDIdentifier& other) : tObject(), iResourceIdentifier(other), _device(other._device) {}
  tYEO_GUIDIdentifier& operator=(const tYEO_GUIDIdentifier& other) {
    _device = other._device;
    return *this;
  }

  const tGUID& getDevice() const { return _device; }
  void setDevice(const tGUID& device) { _device = device; }

  // Equal to any general, device-GUID or YEO-GUID identifier of the same
  // device: one of these stands for every resource of its board.
  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override;
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  tObject* clone(int32_t& status) const override;
  // A chain count (always 0), then the four GUID words. Reading refuses a
  // non-zero count with kErrNotAllowed: the module never writes elements
  // there, and a count from outside must not make it read on blindly.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tYEO_GUIDIdentifier, iResourceIdentifier)

 private:
  tGUID _device;
};

}  // namespace nVQTESSL100
