/*
 * Implements comparison, copying and serialization for the two identifiers. Each has two ways to
 * be copied: clone creates the object through its class record, while cloneLink copies it directly
 * with new. Writing and reading must keep the same field order, and both readers collect the
 * values in locals first, so a failed read leaves the identifier as it was.
 */
#include "supervisors/tModuleIdentifiers.h"

#include "objects/tClass.h"
#include "support/status.h"
#include "support/tStatusRecord.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kMutableSource = "tMutableNumberIdentifier";
constexpr const char* kGUIDSource = "tYEO_GUIDIdentifier";

// A new instance through the class record, holding the original's values;
// an instance of another class is deleted again (kErrWrongClass).
template <class T>
tObject* cloneThroughClass(const T& original, const char* source, int32_t& status) {
  if (status < 0) return nullptr;
  tClass* record = original.getClass(status);
  if (record == nullptr || status < 0) return nullptr;
  tObject* made = record->newInstance(status);
  if (made == nullptr || status < 0) {
    // A null instance without an error is reported as out of memory; an error already set by
    // newInstance is kept.
    if (status >= 0) setStatus(tStatusRef::of(status), kErrOutOfMemory, source, __LINE__);
    // The deletion gets its own status, so it cannot replace the error the caller should see.
    int32_t dropped = 0;
    if (made != nullptr) record->deleteInstance(made, dropped);
    return nullptr;
  }
  // The class record decides what is created, so the type is checked before the values are
  // assigned to it.
  T* copy = objectCast<T>(made);
  if (copy == nullptr) {
    setStatus(tStatusRef::of(status), kErrWrongClass, source, __LINE__);
    int32_t dropped = 0;
    record->deleteInstance(made, dropped);
    return nullptr;
  }
  *copy = original;
  return made;
}

template <class T>
iResourceIdentifier* linkCopy(const T& original, const char* source, tStatus2& status) {
  if (failed(status)) return nullptr;
  T* copy = new T(original);
  if (copy == nullptr) setStatus(status, kErrOutOfMemory, source, __LINE__);
  return copy;
}

// Tries the three identifier classes that carry a device GUID in turn; an identifier of another
// class never matches.
bool sameDevice(const tGUID& mine, const iResourceIdentifier* other) {
  const tObject* object = static_cast<const tObject*>(other);
  if (const auto* general = objectCast<tGeneralIdentifier>(object)) return general->getDevice() == mine;
  if (const auto* yeo = objectCast<tYEO_GUIDIdentifier>(object)) return yeo->getDevice() == mine;
  if (const auto* guid = objectCast<tGUIDIdentifier>(object)) return guid->getDevice() == mine;
  return false;
}

}  // namespace

bool tMutableNumberIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* number = objectCast<tMutableNumberIdentifier>(static_cast<const tObject*>(other));
  // Two selectors that both asked for -1 but hold members 2 and 0 are different.
  return number != nullptr && number->_requested == _requested && number->_current == _current;
}

iResourceIdentifier* tMutableNumberIdentifier::cloneLink(tStatus2& status) const {
  return linkCopy(*this, kMutableSource, status);
}

tObject* tMutableNumberIdentifier::clone(int32_t& status) const {
  return cloneThroughClass(*this, kMutableSource, status);
}

void tMutableNumberIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  if (status < 0) return;
  // kAnyMember goes out as -1, and the cast in readExternal turns it back into 0xFFFFFFFF.
  writer.writeI32(static_cast<int32_t>(_requested), status);
  writer.writeI32(static_cast<int32_t>(_current), status);
}

void tMutableNumberIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  if (status < 0) return;
  const int32_t requested = reader.readI32(status);
  const int32_t current = reader.readI32(status);
  // Both indices are taken over or neither, so a read that fails on the second cannot pair a new
  // requested index with an old current one.
  if (status < 0) return;
  _requested = static_cast<uint32_t>(requested);
  _current = static_cast<uint32_t>(current);
}

bool tYEO_GUIDIdentifier::equalTo(const iResourceIdentifier* other) const {
  return other != nullptr && sameDevice(_device, other);
}

uint32_t tYEO_GUIDIdentifier::getHashCode() const {
  // XOR ignores the order of the words: 1, 2, 3, 4 and 4, 3, 2, 1 both hash to 4. Such devices
  // share a hash value, and equalTo tells them apart.
  return _device.words[0] ^ _device.words[1] ^ _device.words[2] ^ _device.words[3];
}

iResourceIdentifier* tYEO_GUIDIdentifier::cloneLink(tStatus2& status) const {
  return linkCopy(*this, kGUIDSource, status);
}

tObject* tYEO_GUIDIdentifier::clone(int32_t& status) const { return cloneThroughClass(*this, kGUIDSource, status); }

void tYEO_GUIDIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  if (status < 0) return;
  // The chain count; readExternal accepts no other value here.
  writer.writeU32(0, status);
  for (uint32_t word : _device.words) writer.writeU32(word, status);
}

void tYEO_GUIDIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  if (status < 0) return;
  const uint32_t chained = reader.readU32(status);
  if (status < 0) return;
  // Refused before any GUID word is read, so the device stays unchanged.
  if (chained != 0) {
    setStatus(tStatusRef::of(status), kErrNotAllowed, kGUIDSource, __LINE__);
    return;
  }
  tGUID read;
  for (uint32_t& word : read.words) word = reader.readU32(status);
  // The device is replaced only after all four words were read without an error, never by a mix of
  // old and new words.
  if (status >= 0) _device = read;
}

}  // namespace nVQTESSL100
