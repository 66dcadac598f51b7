// Driver-framework stand-in: resource identifiers.
//
// An identifier names a pool in the framework's resource pool. It may be the
// head of a chain: a general identifier naming the pool, followed by a
// selector (a member index, a line mask) that the pool's reservation
// strategy reads. equalTo compares one link's own fields only, never what
// follows it; the resource pool matches a chain's head and hands the rest
// to the pool it found.
#pragma once

#include <cstdint>

#include "objects/externalizable.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "objects/tString.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

using nVQJEX100::tString;

// The number an identifier holds before anything sets it: none, so that a
// default identifier names no member.
inline constexpr uint32_t kNoIdentifierNumber = 0xFFFFFFFFu;

class iResourceIdentifier : public virtual tObject, public iExternalizable {
 public:
  // Longest chain the framework copies; a longer one (or a loop) is refused.
  static constexpr uint32_t kMaxChainLength = 8;

  ~iResourceIdentifier() override;

  // This link's own fields against other's; false for null and for another
  // kind (unless the kind says it stands for the other, as a device GUID
  // stands for every identifier of its device).
  virtual bool equalTo(const iResourceIdentifier* other) const = 0;
  virtual uint32_t getHashCode() const = 0;
  // A copy of this link alone, from the platform allocator; null with the
  // status set when it cannot be made.
  virtual iResourceIdentifier* cloneLink(tStatus2& status) const = 0;
  // False when a field's storage failed (a name that could not be kept).
  virtual bool isSound() const { return true; }

  iResourceIdentifier* getNextIdentifier() const { return _next; }
  // Chains next after this link without owning it (null unchains); a link
  // owned before is deleted.
  void setNextIdentifier(iResourceIdentifier* next);
  // A copy of the whole chain; the copy owns every link after its head.
  iResourceIdentifier* cloneChain(tStatus2& status) const;

  VQ_OBJECT_CASTS(iResourceIdentifier, tObject)

 protected:
  iResourceIdentifier() = default;
  // Copies and assignments take the fields, never the chain.
  iResourceIdentifier(const iResourceIdentifier&) : tObject() {}
  iResourceIdentifier& operator=(const iResourceIdentifier&) { return *this; }

 private:
  void adoptNext(iResourceIdentifier* next);

  iResourceIdentifier* _next = nullptr;
  bool _ownsNext = false;
};

// Device GUID, resource-type name and index: the identifier of one pool.
// The index is kNoIdentifierNumber until set.
class tGeneralIdentifier : public iResourceIdentifier {
 public:
  tGeneralIdentifier() = default;
  tGeneralIdentifier(const tGUID& device, const char* typeName, uint32_t index);
  tGeneralIdentifier(const tGeneralIdentifier& other);
  tGeneralIdentifier& operator=(const tGeneralIdentifier& other);

  const tGUID& getDevice() const { return _device; }
  const char* getTypeName() const { return _typeName.c_str(); }
  uint32_t getIndex() const { return _index; }
  void setDevice(const tGUID& device) { _device = device; }
  // A name that cannot be stored gives kErrOutOfMemory.
  void setTypeName(const char* typeName, tStatus2& status);
  void setIndex(uint32_t index) { _index = index; }

  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override;
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  bool isSound() const override { return !_typeName.failed(); }
  // The four GUID words, the name, the index.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tGeneralIdentifier, iResourceIdentifier)

 private:
  tGUID _device;
  tString _typeName;
  uint32_t _index = kNoIdentifierNumber;
};

// A whole device: equal to every general identifier of its device.
class tGUIDIdentifier : public iResourceIdentifier {
 public:
  tGUIDIdentifier() = default;
  explicit tGUIDIdentifier(const tGUID& device) : _device(device) {}
  tGUIDIdentifier(const tGUIDIdentifier& other) : iResourceIdentifier(other), _device(other._device) {}
  tGUIDIdentifier& operator=(const tGUIDIdentifier& other) {
    _device = other._device;
    return *this;
  }

  const tGUID& getDevice() const { return _device; }

  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override;
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tGUIDIdentifier, iResourceIdentifier)

 private:
  tGUID _device;
};

// One number (a selector or a plain name); kNoIdentifierNumber until set.
class tNumberIdentifier : public iResourceIdentifier {
 public:
  tNumberIdentifier() = default;
  explicit tNumberIdentifier(uint32_t number) : _number(number) {}
  tNumberIdentifier(const tNumberIdentifier& other) : iResourceIdentifier(other), _number(other._number) {}
  tNumberIdentifier& operator=(const tNumberIdentifier& other) {
    _number = other._number;
    return *this;
  }

  uint32_t getNumber() const { return _number; }
  void setNumber(uint32_t number) { _number = number; }

  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override { return _number; }
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tNumberIdentifier, iResourceIdentifier)

 private:
  uint32_t _number = kNoIdentifierNumber;
};

// One 32-bit mask: the lines or channels a reservation wants.
class tMaskedIdentifier : public iResourceIdentifier {
 public:
  tMaskedIdentifier() = default;
  explicit tMaskedIdentifier(uint32_t mask) : _mask(mask) {}
  tMaskedIdentifier(const tMaskedIdentifier& other) : iResourceIdentifier(other), _mask(other._mask) {}
  tMaskedIdentifier& operator=(const tMaskedIdentifier& other) {
    _mask = other._mask;
    return *this;
  }

  uint32_t getMask() const { return _mask; }
  void setMask(uint32_t mask) { _mask = mask; }

  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override { return _mask; }
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tMaskedIdentifier, iResourceIdentifier)

 private:
  uint32_t _mask = 0;
};

// One name.
class tStringIdentifier : public iResourceIdentifier {
 public:
  tStringIdentifier() = default;
  explicit tStringIdentifier(const char* name) : _name(name) {}
  tStringIdentifier(const tStringIdentifier& other);
  tStringIdentifier& operator=(const tStringIdentifier& other);

  const char* getName() const { return _name.c_str(); }

  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override;
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  bool isSound() const override { return !_name.failed(); }
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tStringIdentifier, iResourceIdentifier)

 private:
  tString _name;
};

}  // namespace nVQWEG100

using nVQWEG100::iResourceIdentifier;
using nVQWEG100::tGeneralIdentifier;
using nVQWEG100::tGUIDIdentifier;
using nVQWEG100::tMaskedIdentifier;
using nVQWEG100::tNumberIdentifier;
using nVQWEG100::tStringIdentifier;
