/*
 * Drives the AO channels one update at a time from a list fixed beforehand. commit checks the list
 * and caches, per entry, both the register object and its mapped address, so that write has no
 * lookups to do in its loop. write then picks one of two store paths by the _direct flag and hands
 * each finished update to the base's finishUpdate. The cached arrays are valid only up to
 * _channelCount, which commit sets and cleanup returns to zero.
 */
#include "primitives/qtm3/ao/tQTM3AO_HWTSPControllerPrimitive.h"

#include <cstring>

#include "kernel/registers.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kFile = "tQTM3AO_HWTSPControllerPrimitive";

// Copies the bytes out, so the value needs no particular alignment. The step through int32_t
// carries the sign: -2 is 0xFFFE as 16 bits and becomes 0xFFFFFFFE.
inline uint32_t signExtended(const int16_t* value) {
  int16_t sample;
  std::memcpy(&sample, value, sizeof(sample));
  return static_cast<uint32_t>(static_cast<int32_t>(sample));
}

}  // namespace

// Leaves the AO map null, so a commit on an object made this way ends with kErrMissingObject.
tQTM3AO_HWTSPControllerPrimitive::tQTM3AO_HWTSPControllerPrimitive() { setErrorMasks(kLateMask, kOverrunMask); }

tQTM3AO_HWTSPControllerPrimitive::tQTM3AO_HWTSPControllerPrimitive(iOutputTimingController* timing,
                                                                   tOutTimer* outTimer, tAO* ao,
                                                                   tStatusPushMemoryManager* memory,
                                                                   tStatus2& status)
    : tQTM3OutputHWTSPControllerPrimitive(timing, outTimer, memory, kStatusPushSlot, status), _ao(ao) {
  setErrorMasks(kLateMask, kOverrunMask);
  if (!failed(status) && ao == nullptr) setStatus(status, kErrMissingObject, kFile, __LINE__);
}

void tQTM3AO_HWTSPControllerPrimitive::commit(tStatus2& status) {
  if (!usable(status)) return;
  if (_ao == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  const tOutputHWTSPSettingsData& s = settings();
  if (s.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  const size_t count = s.channels.size();
  if (count > kMaxChannels) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  // Checked whole before anything is cached: an entry past the data
  // registers would name the block's strobes and configuration bytes.
  for (size_t i = 0; i < count; ++i) {
    if (s.channels[i] >= kMaxChannels) {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return;
    }
  }
  // One register without a mapped address sends the whole list through the bus; the two paths are
  // not mixed within an update. An empty list stays direct.
  bool direct = true;
  for (size_t i = 0; i < count; ++i) {
    tAO::tRegArray0x00W* reg = &_ao->regArray0x00W[s.channels[i]];
    _registers[i] = reg;
    _addresses[i] = reinterpret_cast<volatile uint32_t*>(reg->directAddress());
    direct = direct && _addresses[i] != nullptr;
  }
  _direct = direct;
  _channelCount = static_cast<uint32_t>(count);
  // The cache is filled before the base's commit runs, and it stays filled if that commit fails.
  tQTM3OutputHWTSPControllerPrimitive::commit(status);
}

void tQTM3AO_HWTSPControllerPrimitive::cleanup(tStatus2& status) {
  tQTM3OutputHWTSPControllerPrimitive::cleanup(status);
  _channelCount = 0;
}

// False when the abort flag cut the update short.
bool tQTM3AO_HWTSPControllerPrimitive::writeUpdateDirect(const int16_t* values) {
  const uint32_t count = _channelCount;
  for (uint32_t i = 0; i < count; ++i) {
    // Tested before each store, so an abort can leave an update with only its first channels
    // written; the false result keeps it from being counted.
    if (aborted()) return false;
    // A store into the mapped window cannot fail.
    nKernelRegisters::writeRegister(_addresses[i], signExtended(values + i));
  }
  return true;
}

bool tQTM3AO_HWTSPControllerPrimitive::writeUpdateThroughBus(const int16_t* values, tStatus2& status) {
  const uint32_t count = _channelCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (aborted() || failed(status)) return false;
    _registers[i]->write(signExtended(values + i), &status);
  }
  // The loop tests status only ahead of a store, so a failure of the last one shows up here.
  return !failed(status);
}

uint32_t tQTM3AO_HWTSPControllerPrimitive::write(uint32_t updateCount, uint32_t, const void* values, void*,
                                                 tStatus2& status) {
  if (failed(status) || updateCount == 0) return 0;
  if (bridgeController() == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  // With no channels nothing is read from the buffer, so null is accepted then.
  if (values == nullptr && _channelCount != 0) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return 0;
  }
  const auto* next = static_cast<const int16_t*>(values);
  uint32_t written = 0;
  while (written < updateCount && !failed(status) && !aborted()) {
    const bool complete = _direct ? writeUpdateDirect(next) : writeUpdateThroughBus(next, status);
    if (!complete) break;
    // Advances by int16 values, not bytes: with 3 channels the second update starts at values[3].
    next += _channelCount;
    finishUpdate(status);
    // A wait the abort ended proves nothing about the update.
    if (aborted()) break;
    // An update whose wait reported an error is still counted, since its values were all stored;
    // the loop condition then ends the write.
    ++written;
  }
  endAbortedWrite(written, updateCount, status);
  return written;
}

}  // namespace nVQTESSP100
