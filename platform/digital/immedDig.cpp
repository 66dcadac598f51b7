/*
 * Reserves one port for a task and serves static reads and writes of the task's lines through it.
 * Deploy copies the settings in, a reservation turns their identifier chain into the port pointer,
 * and commit, the read and write codes and the line reader work through that pointer. Releasing
 * clears it, so a later read or write raises an error instead of reaching the port. The
 * reservation keeps its own copy of the chain and its facade, so a new deploy cannot disturb it.
 */
#include "digital/immedDig.h"

#include <initializer_list>

#include "framework/tResourcePool.h"

namespace nVQHUV100 {

namespace {
constexpr const char* kFile = "tImmedDigSup";
}  // namespace

iResourceIdentifier* tXQSGMaskedIdentifier::cloneLink(tStatus2& status) const {
  if (status.isFatal()) return nullptr;
  auto* copy = new tXQSGMaskedIdentifier(*this);
  if (copy == nullptr) status.setCode(kDigitalOutOfMemory, kDigitalComponent, kFile, __LINE__);
  return copy;
}

void tXQSGMaskedIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  tMaskedIdentifier::writeExternal(writer, status);
  writer.writeU32(_second, status);
}

void tXQSGMaskedIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  tMaskedIdentifier::readExternal(reader, status);
  _second = reader.readU32(status);
}

}  // namespace nVQHUV100

namespace nVQHUV110 {

using namespace nVQHUV100;

namespace {

constexpr const char* kFile = "tImmedDigSup";

void raise(tStatus2& status, int32_t code, uint32_t line) { status.setCode(code, kDigitalComponent, kFile, line); }

void merge(tStatus2& status, const tStatus2& scratch) {
  if (statusMergeTakes(status.getCode(), scratch.getCode())) status._assign(scratch);
}

}  // namespace

// ---- tImmedDigSettings

tImmedDigSettings& tImmedDigSettings::operator=(const tImmedDigSettings& other) {
  // Written out field by field, so a new settings field must be added here as well as to the
  // external write and read, or assigned copies would lack it.
  _identifier = other._identifier;
  lines = other.lines;
  lineKind = other.lineKind;
  initialValueMask = other.initialValueMask;
  initialValues = other.initialValues;
  initialStateLines = other.initialStateLines;
  lineSetupDisabled = other.lineSetupDisabled;
  tPrimitiveSettings::operator=(other);
  return *this;
}

void tImmedDigSettings::writeBaseExternal(iObjectWriter& writer, int32_t& status) const {
  if (status < 0) return;
  _identifier.writeExternal(writer, status);
  // This word order is the stored form; readBaseExternal fills the same six fields in the same
  // order, and a swap on one side alone would exchange their values.
  for (uint32_t word : {lines, lineKind, initialValueMask, initialValues, initialStateLines, lineSetupDisabled})
    writer.writeU32(word, status);
  tPrimitiveSettings::writeBaseExternal(writer, status);
}

void tImmedDigSettings::readBaseExternal(iObjectReader& reader, int32_t& status) {
  if (status < 0) return;
  _identifier.readExternal(reader, status);
  for (uint32_t* word : {&lines, &lineKind, &initialValueMask, &initialValues, &initialStateLines,
                         &lineSetupDisabled})
    *word = reader.readU32(status);
  tPrimitiveSettings::readBaseExternal(reader, status);
}

// ---- tImmedDigSup

tImmedDigSup::tImmedDigSup() = default;

tImmedDigSup::~tImmedDigSup() {
  tStatus2 dropped;
  releaseLeaf(dropped);
}

bool tImmedDigSup::blockWord(const iControlParameterBlock* in, uint32_t& word, tStatus2& status) {
  if (in == nullptr || in->getData() == nullptr) {
    raise(status, kDigitalMissingObject, __LINE__);
    return false;
  }
  if (in->getSize() < 4) {
    raise(status, kDigitalNotAllowed, __LINE__);
    return false;
  }
  const uint8_t* bytes = in->getData();
  // Built byte by byte, so neither the host's byte order nor the block's alignment matters: bytes
  // 05 01 00 00 give 0x105, which is 261. Bytes past the fourth are ignored.
  word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return true;
}

bool tImmedDigSup::isOutputKind(uint32_t kind) {
  return kind == static_cast<uint32_t>(nVQHUQ100::kLineKindOutput) ||
         kind == static_cast<uint32_t>(nVQHUQ100::kLineKindCorrelatedOutput);
}

void tImmedDigSup::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (status.isFatal()) return;
  _facade = facade;
  deploy(settings, status);
}

void tImmedDigSup::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (status.isFatal()) return;
  const auto* typed = objectCast<tImmedDigSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    raise(status, kDigitalWrongClass, __LINE__);
    return;
  }
  _resourceIdentifier = typed->identifier();
  if (!_resourceIdentifier.isSound()) {
    raise(status, kDigitalOutOfMemory, __LINE__);
    return;
  }
  _deviceGUID = typed->identifier().getDevice();
  _lineMask = typed->lines;
  _lineKind = typed->lineKind;
  _initialValueMask = typed->initialValueMask;
  _initialValues = typed->initialValues;
  _initialStateLines = typed->initialStateLines;
  _lineSetupDisabled = typed->lineSetupDisabled;
  _drivenLines = isOutputKind(_lineKind) ? _lineMask : 0;
}

void tImmedDigSup::link(iPrimitiveSupervisorMap&, tStatus2&) {}
void tImmedDigSup::linkResource(tStatus2&) {}
void tImmedDigSup::unlinkResource(tStatus2&) {}
void tImmedDigSup::unlink(tStatus2&) {}
void tImmedDigSup::requestCancel(tStatus2&) {}
void tImmedDigSup::commitCancel(tStatus2&) {}

iLeafResourcePool* tImmedDigSup::reserveLeaf(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  // A second reservation would overwrite the held chain, and the first one could then no longer be
  // given back.
  if (_reservedWith != nullptr) {
    raise(status, kDigitalNotAllowed, __LINE__);
    return nullptr;
  }
  tResourcePool* pool = tResourcePool::instance(status);
  if (pool == nullptr || status.isFatal()) return nullptr;
  // A port a driver shares out by lines is reserved by the task's lines: an
  // identifier that chains no selector of its own takes them as one (an
  // exclusive port ignores it).
  tXQSGMaskedIdentifier lines(_lineMask, 1);
  tGeneralIdentifier named = _resourceIdentifier;
  const bool byLines = _resourceIdentifier.getNextIdentifier() == nullptr && _lineMask != 0;
  if (byLines) named.setNextIdentifier(&lines);
  iResourceIdentifier* chain = (byLines ? named : _resourceIdentifier).cloneChain(status);
  // The selector is a local, so the link to it is cut as soon as the clone has been made.
  named.setNextIdentifier(nullptr);
  if (chain == nullptr || status.isFatal()) {
    delete chain;
    return nullptr;
  }
  iLeafResourcePool* leaf = pool->reserveResource(*chain, _facade, status);
  if (leaf == nullptr || status.isFatal()) {
    if (!status.isFatal()) raise(status, kDigitalMissingObject, __LINE__);
    delete chain;
    return nullptr;
  }
  // From here the supervisor owns the chain, and releaseLeaf deletes it. The facade is noted
  // beside it because a later initialize may replace _facade, while the release must name the one
  // that reserved.
  _reservedWith = chain;
  _reservedFor = _facade;
  return leaf;
}

void tImmedDigSup::releaseLeaf(tStatus2& status) {
  // The port is forgotten even when no reservation is held; a repeated call then stops at the next
  // check.
  _primitive = nullptr;
  if (_reservedWith == nullptr) return;
  tStatus2 scratch;
  tResourcePool* pool = tResourcePool::instance(scratch);
  if (pool != nullptr) pool->releaseResource(*_reservedWith, _reservedFor, scratch);
  merge(status, scratch);
  delete _reservedWith;
  _reservedWith = nullptr;
  _reservedFor = nullptr;
}

void tImmedDigSup::reserveResource(tStatus2& status) {
  if (status.isFatal()) return;
  iLeafResourcePool* leaf = reserveLeaf(status);
  if (leaf == nullptr) return;
  auto* typed = objectCast<tImmedDigResource>(static_cast<tObject*>(leaf));
  // The reservation already stands at this point, so an unusable leaf must go back or it would
  // stay held. That release reports into its own status, which leaves the code raised here for the
  // caller.
  if (typed == nullptr || typed->getResource() == nullptr) {
    raise(status, typed == nullptr ? kDigitalWrongClass : kDigitalLeafWithoutResource, __LINE__);
    tStatus2 dropped;
    releaseLeaf(dropped);
    return;
  }
  _primitive = typed->getResource();
  _progress = kProgressReserved;
}

void tImmedDigSup::releaseResource(tStatus2& status) {
  if (status.isFatal()) return;
  releaseLeaf(status);
  _progress = kProgressIdle;
}

// Commit and the write code both come through here, so a derived override reroutes both.
void tImmedDigSup::writeTaskLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (_primitive == nullptr) {
    raise(status, kDigitalMissingObject, __LINE__);
    return;
  }
  _primitive->writeLines(mask, value, status);
}

void tImmedDigSup::commitLines(tStatus2& status) {
  if (_lineSetupDisabled == 0) {
    if (_primitive == nullptr) {
      raise(status, kDigitalNotAllowed, __LINE__);
      return;
    }
    _primitive->setLineKind(_lineMask, static_cast<int32_t>(_lineKind), status);
    if (isOutputKind(_lineKind) && _initialStateLines != 0 && !status.isFatal())
      writeTaskLines(_lineMask & _initialStateLines, _initialValues, status);
  }
  if (!status.isFatal()) _progress = kProgressCommitted;
}

void tImmedDigSup::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                           tStatus2& status) {
  if (status.isFatal()) return;
  switch (code) {
    case 1:
      commitLines(status);
      return;
    case 4:
      // Only a committed task steps back; an idle one stays idle instead of appearing reserved.
      if (_progress == kProgressCommitted) _progress = kProgressReserved;
      return;
    case 2:
    case 3:
    case 4100:
    case 4101:
      return;
    case kReadLinesCode: {
      if (out == nullptr || _primitive == nullptr) {
        raise(status, kDigitalMissingObject, __LINE__);
        return;
      }
      if (out->getSize() < 4) {
        raise(status, kDigitalNotAllowed, __LINE__);
        return;
      }
      uint32_t value = 0;
      _primitive->readLines(_lineMask, &value, status);
      int32_t code32 = status.getCode();
      if (!status.isFatal()) out->setU32(value, code32);
      return;
    }
    case kWriteLinesCode: {
      uint32_t value = 0;
      if (blockWord(in, value, status)) writeTaskLines(_lineMask, value, status);
      return;
    }
    default:
      raise(status, kDigitalUnsupported, __LINE__);
  }
}

nVQHUV100::iDigReadablePrim* tImmedDigSup::getReadablePrimitive(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (_primitive == nullptr) {
    raise(status, kDigitalMissingObject, __LINE__);
    return nullptr;
  }
  // The reader is part of this supervisor, so it must not outlive it or be deleted by the caller.
  // It looks the port up again on each read, so one kept past a release reports a missing object.
  return &_reader;
}

// Position and timeout are ignored; each call samples the task's lines anew.
uint32_t tImmedDigSup::tLineReader::read(uint32_t, void* destination, uint32_t bytes, uint32_t, tStatus2& status) {
  if (status.isFatal()) return 0;
  if (destination == nullptr || _owner._primitive == nullptr) {
    raise(status, kDigitalMissingObject, __LINE__);
    return 0;
  }
  uint32_t value = 0;
  _owner._primitive->readLines(_owner._lineMask, &value, status);
  if (status.isFatal()) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  // The levels fill four bytes at most and longer requests are padded with zeros: value 0x0102
  // with 6 bytes asked gives 02 01 00 00 00 00, with 1 byte just 02. The test on k also keeps the
  // shift below 32, since shifting a 32-bit value by 32 or more is undefined.
  for (uint32_t k = 0; k < bytes; ++k) out[k] = k < 4 ? static_cast<uint8_t>(value >> (8 * k)) : 0;
  return bytes;
}

}  // namespace nVQHUV110
