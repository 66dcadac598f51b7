/*
 * Configures and disables one AO channel on the device, and gathers samples so that several
 * channels can share one request. setSettings only stores; commit has configuration check and
 * translate the settings into six bytes, sends them, and disables the channel if anything failed.
 * For samples, collect is called per channel to fill two parallel vectors, and send on one channel
 * object then transmits them all. Operations that do not exist for a single remote channel answer
 * kErrUnsupported.
 */
#include "braid/ao/tBraidQTM3AO_DACPrimitive.h"

#include <cstring>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "primitives/ao/aoChannelCodes.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// The settings' places in the six-word array (values 2, 3, 5 and 6).
constexpr uint32_t kSecondSetting = 1;
constexpr uint32_t kThirdSetting = 2;
constexpr uint32_t kModeSetting = 4;
constexpr uint32_t kSourceSetting = 5;

// The student device's two modes, sent as they are.
constexpr uint32_t kStudentModes[] = {0, 5};

}  // namespace

tBraidQTM3AO_DACPrimitive::tBraidQTM3AO_DACPrimitive(iMessageDispatcher* transport, iBTIDPool* pool,
                                                     const tProductCapsRecord* product, uint32_t channel,
                                                     tStatus2& status)
    : _transport(transport), _product(product), _channel(channel) {
  if (failed(status)) return;
  if (product != nullptr && product->aoCaps != nullptr) _sampleBytes = product->aoCaps->sampleBytes;
  // A wider sample would not fit the request's u32 value, and collecting it
  // would read past the caller's sample.
  if (_sampleBytes > kLargestSampleBytes) {
    // Refused before the reserver is made, so _reserver is still null when such an object is
    // destroyed.
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _reserver = makeAttachedReserver(pool, kSource, status);
}

tBraidQTM3AO_DACPrimitive::~tBraidQTM3AO_DACPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQTM3AO_DACPrimitive::setSettings(const tAO_DACSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  // The settings are a plain array copied with memcpy, which does not allow source and destination
  // to overlap; passing the object's own array is therefore skipped. The values are not checked
  // until commit.
  if (&settings != &_settings) std::memcpy(_settings, settings, sizeof(_settings));
}

// On a refusal the result is 0 and the reason is in the status, so a caller must test the status
// before it uses the code.
uint8_t tBraidQTM3AO_DACPrimitive::modeCode(tStatus2& status) const {
  const tAOCode mapped = aoModeCode(_settings[kModeSetting], _channel);
  if (mapped.refusal != 0) setStatus(status, mapped.refusal, kSource, __LINE__);
  return mapped.refusal != 0 ? 0 : static_cast<uint8_t>(mapped.code);
}

// Mode 5 returns 5 and mode 3 is refused. As 0 is itself an accepted mode, the returned 0 alone
// does not tell a refusal from a success.
uint8_t tEduLAB_AO_DACPrimitive::modeCode(tStatus2& status) const {
  const uint32_t mode = _settings[kModeSetting];
  for (const uint32_t accepted : kStudentModes)
    if (mode == accepted) return static_cast<uint8_t>(mode);
  setStatus(status, kErrAOModeRefused, kSource, __LINE__);
  return 0;
}

// In the order the codes are checked: the source, the mode, then the two
// bits; the first refusal leaves its status and nothing goes out.
bool tBraidQTM3AO_DACPrimitive::configuration(uint8_t (&bytes)[6], tStatus2& status) const {
  // Taken from the mode setting itself and not from the translated code, so it does not depend on
  // modeCode.
  const uint8_t coupled = isCoupledAOMode(_settings[kModeSetting]) ? 1 : 0;
  // Without a product or AO capabilities the coupling byte is 0, which is not treated as an error.
  const uint8_t capability = _product != nullptr && _product->aoCaps != nullptr ? _product->aoCaps->aiCoupling : 0;
  const tAOCode source = aoSourceCode(_settings[kSourceSetting], _channel, kErrAOSourceInvalid);
  if (source.refusal != 0) {
    setStatus(status, source.refusal, kSource, __LINE__);
    return false;
  }
  const uint8_t mode = modeCode(status);
  if (failed(status)) return false;
  // Lets the two translators below report into the same status, which is why it is tested after
  // each of them.
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t third = translateDACConfigurationBit7(_settings[kThirdSetting], ref);
  if (failed(status)) return false;
  const uint32_t second = translateDACConfigurationBit6(_settings[kSecondSetting], ref);
  if (failed(status)) return false;
  // The byte order differs from the order of the checks: second setting, third setting, mode,
  // source, capability, coupled. Building the array locally leaves the caller's bytes untouched
  // when a check refuses.
  const uint8_t built[6] = {static_cast<uint8_t>(second), static_cast<uint8_t>(third), mode,
                            static_cast<uint8_t>(source.code), capability, coupled};
  std::memcpy(bytes, built, sizeof bytes);
  return true;
}

void tBraidQTM3AO_DACPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  if (_reserver == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  _reserver->reset(status);
  // Left unset on purpose of order: configuration fills all six only when it returns true, and
  // they are read only in that case.
  uint8_t bytes[6];
  if (configuration(bytes, status)) {
    if (_transport == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else {
      tAO_DAC::configure(_reserver, _transport, static_cast<uint16_t>(_channel), bytes, status);
    }
  }
  if (!failed(status)) return;
  // uncommit does nothing under a failed status, so it runs on a separate one. Refused settings
  // come this way too, so a commit that never reached configure still asks the device to disable
  // the channel.
  tScratchStatus undo(status);
  uncommit(undo);
}

// This and the next three steps are refused for a single channel. An error already in the status
// is kept, not replaced by kErrUnsupported.
void tBraidQTM3AO_DACPrimitive::arm(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}
void tBraidQTM3AO_DACPrimitive::start(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}
void tBraidQTM3AO_DACPrimitive::stop(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}
void tBraidQTM3AO_DACPrimitive::disarm(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tBraidQTM3AO_DACPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  if (_transport == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  tAO_DAC::disable(_reserver, _transport, static_cast<uint16_t>(_channel), status);
}

void tBraidQTM3AO_DACPrimitive::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  // The abort is done entirely by this object's construction and destruction, so the otherwise
  // unused variable must stay.
  tAutoBTIDAborter aborter(_transport, _reserver, status);
}

// Single samples are not written directly; they go through collect and send.
bool tBraidQTM3AO_DACPrimitive::writeSample(const void*, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
  return false;
}

// Independent of the stored settings, so it can be sent before any commit, as the AO bundle does
// for channel 0.
void tBraidQTM3AO_DACPrimitive::setBlockFlag(uint8_t value, tStatus2& status) {
  if (failed(status)) return;
  if (_transport == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  tAO_DAC::setFlag(_reserver, _transport, static_cast<uint16_t>(_channel), value, status);
}

void tBraidQTM3AO_DACPrimitive::collect(const void* value, tVector<uint32_t>& values, tVector<uint16_t>& ids,
                                        tStatus2& status) {
  if (failed(status)) return;
  // A null sample is accepted only when the sample size is 0; the loop then reads nothing and the
  // value is 0.
  if (value == nullptr && _sampleBytes != 0) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  const uint8_t* bytes = static_cast<const uint8_t*>(value);
  uint32_t sample = 0;
  // Reads the sample as little-endian, starting at its last byte: bytes 0x34, 0x12 give 0x12 and
  // then 0x1234. There is no sign extension, so a two-byte -1 becomes 0x0000FFFF.
  for (uint32_t i = _sampleBytes; i > 0; --i) sample = (sample << 8) | bytes[i - 1];
  // A failed append marks its vector; the transfer checks both before it
  // sends.
  values.push_back(sample);
  // The value and its channel number share one index in the two vectors, so both must be appended
  // together.
  ids.push_back(static_cast<uint16_t>(_channel));
}

void tBraidQTM3AO_DACPrimitive::send(const tVector<uint32_t>& values, const tVector<uint16_t>& ids,
                                     tStatus2& status) {
  if (failed(status)) return;
  if (_reserver == nullptr || _transport == nullptr)
    return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // If one append had failed, values and channel numbers could no longer be matched, so nothing is
  // sent.
  if (values.failed() || ids.failed()) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  // The whole batch goes under this channel's reserver, whichever channels the numbers name; one
  // call on one channel object is enough.
  tAO_DAC::writeSeveral(_reserver, _transport, values, ids, status, true);
}

}  // namespace nVQTESSP100
