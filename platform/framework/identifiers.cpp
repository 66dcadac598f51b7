/*
 * Compares, hashes, copies and stores the links of identifier chains, and decides which links a
 * chain deletes. Comparing, hashing and storing look at one link alone; cloneChain walks the links
 * behind it. It has each link copy itself through cloneLink and copyOf, then joins the copies with
 * adoptNext, so deleting the head frees them all. A link chained with setNextIdentifier stays the
 * caller's to delete. For each kind, readExternal takes the fields in the order writeExternal puts
 * them, so the two must change together.
 */
#include "framework/identifiers.h"

#include <cstring>

#include "framework/frameworkStatus.h"

namespace nVQWEG100 {

namespace {

constexpr const char* kFile = "tResourceIdentifier";

uint32_t guidHash(const tGUID& guid) { return guid.words[0] ^ guid.words[1] ^ guid.words[2] ^ guid.words[3]; }

// 32-bit FNV-1a: the byte is XORed in before the multiply, and empty text gives the starting
// value. The cast to uint8_t keeps bytes above 0x7F from being sign-extended into the upper bits.
uint32_t textHash(const char* text) {
  uint32_t hash = 2166136261u;
  for (; *text != '\0'; ++text) hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
  return hash;
}

// The sizes must match first, so that memcmp stays within both texts.
bool sameText(const tString& a, const tString& b) {
  return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void writeGUID(iObjectWriter& writer, const tGUID& guid, int32_t& status) {
  for (uint32_t word : guid.words) writer.writeU32(word, status);
}

void readGUID(iObjectReader& reader, tGUID& guid, int32_t& status) {
  // Reads into a local so that a failure after one or two words cannot leave the caller with a
  // GUID mixed from old and new words.
  tGUID read;
  for (uint32_t& word : read.words) word = reader.readU32(status);
  if (!frameworkFailed(status)) guid = read;
}

// The new link, or null with kErrOutOfMemory when the allocator had no memory.
template <class T>
iResourceIdentifier* copyOf(const T& original, tStatus2& status) {
  if (frameworkFailed(status)) return nullptr;
  T* copy = new T(original);
  if (copy == nullptr) {
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
    return nullptr;
  }
  // The copy constructors cannot report a name they failed to store, so the finished copy is asked
  // here, and an incomplete one is never handed out.
  if (!copy->isSound()) {
    delete copy;
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
    return nullptr;
  }
  return copy;
}

}  // namespace

// ---- iResourceIdentifier

iResourceIdentifier::~iResourceIdentifier() { adoptNext(nullptr); }

// Takes ownership of next. Deleting an owned link runs its destructor, which comes back here with
// null, so an owned chain is freed link by link to its end.
void iResourceIdentifier::adoptNext(iResourceIdentifier* next) {
  if (_ownsNext) delete _next;
  _next = next;
  _ownsNext = next != nullptr;
}

void iResourceIdentifier::setNextIdentifier(iResourceIdentifier* next) {
  // A link chained to itself would be a loop; the call is ignored and the present chain stays.
  // Longer loops are not noticed here but by the count in cloneChain.
  if (next == this) return;
  if (_ownsNext) delete _next;
  _next = next;
  _ownsNext = false;
}

iResourceIdentifier* iResourceIdentifier::cloneChain(tStatus2& status) const {
  if (frameworkFailed(status)) return nullptr;
  // Counting comes before any copying, so a loop ends here too: with A followed by B followed by
  // A, the ninth step exceeds the limit of 8 and nothing has been allocated yet. A chain of
  // exactly 8 links passes.
  uint32_t length = 0;
  for (const iResourceIdentifier* link = this; link != nullptr; link = link->_next) {
    if (++length > kMaxChainLength) {
      frameworkRaise(status, kFrameworkValueTooLarge, kFile, __LINE__);
      return nullptr;
    }
  }
  iResourceIdentifier* head = cloneLink(status);
  iResourceIdentifier* tail = head;
  // A null tail means that the head itself could not be copied; the loop is then skipped and null
  // is returned with the status cloneLink set.
  for (const iResourceIdentifier* link = _next; link != nullptr && tail != nullptr; link = link->_next) {
    iResourceIdentifier* copy = link->cloneLink(status);
    if (copy == nullptr) {
      delete head;  // with every link it owns
      return nullptr;
    }
    // Each copy is owned as soon as it exists, which is why deleting the head is enough when a
    // later copy fails.
    tail->adoptNext(copy);
    tail = copy;
  }
  return head;
}

// ---- tGeneralIdentifier

tGeneralIdentifier::tGeneralIdentifier(const tGUID& device, const char* typeName, uint32_t index)
    : _device(device), _typeName(typeName), _index(index) {}

tGeneralIdentifier::tGeneralIdentifier(const tGeneralIdentifier& other)
    : tObject(), iResourceIdentifier(other), _device(other._device), _index(other._index) {
  // The result of assign is not looked at here; a name that could not be stored shows up through
  // isSound.
  _typeName.assign(other._typeName);
}

tGeneralIdentifier& tGeneralIdentifier::operator=(const tGeneralIdentifier& other) {
  if (this == &other) return *this;
  _device = other._device;
  _typeName.assign(other._typeName);
  _index = other._index;
  return *this;
}

void tGeneralIdentifier::setTypeName(const char* typeName, tStatus2& status) {
  if (frameworkFailed(status)) return;
  if (!_typeName.assign(typeName)) frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
}

bool tGeneralIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* general = objectCast<tGeneralIdentifier>(static_cast<const tObject*>(other));
  return general != nullptr && general->_device == _device && general->_index == _index &&
         sameText(general->_typeName, _typeName);
}

// Mixes the same three fields that equalTo compares, so equal general identifiers hash alike. With
// the same device and name, indexes 0 and 1 give hashes that differ only in the lowest bit.
uint32_t tGeneralIdentifier::getHashCode() const { return guidHash(_device) ^ textHash(_typeName.c_str()) ^ _index; }

iResourceIdentifier* tGeneralIdentifier::cloneLink(tStatus2& status) const { return copyOf(*this, status); }

void tGeneralIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  if (frameworkFailed(status)) return;
  // A name that failed to store is refused before the first word goes out, so no partial record is
  // written.
  if (!isSound()) {
    frameworkRaise(status, kFrameworkOutOfMemory);
    return;
  }
  writeGUID(writer, _device, status);
  writer.writeString(_typeName.c_str(), _typeName.size(), status);
  writer.writeU32(_index, status);
}

void tGeneralIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  if (frameworkFailed(status)) return;
  // Fields are taken over one at a time: if the name fails to read, the device is already the new
  // one while the index keeps its old value.
  readGUID(reader, _device, status);
  reader.readString(_typeName, status);
  if (!frameworkFailed(status) && _typeName.failed()) frameworkRaise(status, kFrameworkOutOfMemory);
  const uint32_t index = reader.readU32(status);
  if (!frameworkFailed(status)) _index = index;
}

// ---- tGUIDIdentifier

bool tGUIDIdentifier::equalTo(const iResourceIdentifier* other) const {
  const tObject* object = other;
  // Type name and index are ignored, so one device GUID matches every pool of that device. The
  // match is one-sided: a general identifier asked about a GUID identifier answers false.
  if (const auto* general = objectCast<tGeneralIdentifier>(object)) return general->getDevice() == _device;
  if (const auto* device = objectCast<tGUIDIdentifier>(object)) return device->_device == _device;
  return false;
}

// A general identifier also mixes in its name and index, so different hashes do not rule out a
// match by equalTo.
uint32_t tGUIDIdentifier::getHashCode() const { return guidHash(_device); }

iResourceIdentifier* tGUIDIdentifier::cloneLink(tStatus2& status) const { return copyOf(*this, status); }

void tGUIDIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  writeGUID(writer, _device, status);
}

void tGUIDIdentifier::readExternal(iObjectReader& reader, int32_t& status) { readGUID(reader, _device, status); }

// ---- tNumberIdentifier

bool tNumberIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* number = objectCast<tNumberIdentifier>(static_cast<const tObject*>(other));
  return number != nullptr && number->_number == _number;
}

iResourceIdentifier* tNumberIdentifier::cloneLink(tStatus2& status) const { return copyOf(*this, status); }

void tNumberIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(_number, status);
}

void tNumberIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  const uint32_t number = reader.readU32(status);
  if (!frameworkFailed(status)) _number = number;
}

// ---- tMaskedIdentifier

bool tMaskedIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* masked = objectCast<tMaskedIdentifier>(static_cast<const tObject*>(other));
  // The masks must be identical; overlap is not enough, so 0x1 does not equal 0x3.
  return masked != nullptr && masked->_mask == _mask;
}

iResourceIdentifier* tMaskedIdentifier::cloneLink(tStatus2& status) const { return copyOf(*this, status); }

void tMaskedIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const { writer.writeU32(_mask, status); }

void tMaskedIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  const uint32_t mask = reader.readU32(status);
  if (!frameworkFailed(status)) _mask = mask;
}

// ---- tStringIdentifier

tStringIdentifier::tStringIdentifier(const tStringIdentifier& other) : tObject(), iResourceIdentifier(other) {
  _name.assign(other._name);
}

tStringIdentifier& tStringIdentifier::operator=(const tStringIdentifier& other) {
  if (this != &other) _name.assign(other._name);
  return *this;
}

bool tStringIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* named = objectCast<tStringIdentifier>(static_cast<const tObject*>(other));
  return named != nullptr && sameText(named->_name, _name);
}

uint32_t tStringIdentifier::getHashCode() const { return textHash(_name.c_str()); }

iResourceIdentifier* tStringIdentifier::cloneLink(tStatus2& status) const { return copyOf(*this, status); }

void tStringIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  if (frameworkFailed(status)) return;
  if (!isSound()) {
    frameworkRaise(status, kFrameworkOutOfMemory);
    return;
  }
  writer.writeString(_name.c_str(), _name.size(), status);
}

void tStringIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  if (frameworkFailed(status)) return;
  // The name is read in place, without the local that the number and mask kinds use, so do not
  // count on the old name after a failure.
  reader.readString(_name, status);
  if (!frameworkFailed(status) && _name.failed()) frameworkRaise(status, kFrameworkOutOfMemory);
}

}  // namespace nVQWEG100
