/*
 * Fills supervisor settings objects from textual key=value pairs, with one configurer per settings
 * class. addModuleConfigurers registers them with the harness under the class names. A configurer
 * casts the object to its class, then walks the pairs: identifier keys go to identifierKey, other
 * values pass through number and land in the field the key names. The error travels in the shared
 * status, which the loops test before each pair, so the first bad pair ends the walk. Pairs
 * applied before it stay applied, so a failed object is partly configured.
 */
#include "moduleConfigurers.h"

#include <span>
#include <string>

#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tAOBankSettings.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tAO_DACSettings.h"
#include "supervisors/tAnalogTriggerSettings.h"
#include "supervisors/tCalPWMSettings.h"
#include "supervisors/tDMMSettings.h"
#include "supervisors/tEEPROMSettings.h"
#include "supervisors/tInputDMATransferSettings.h"
#include "supervisors/tInputHWTSPControllerSettings.h"
#include "supervisors/tInputImmediateTransferSettings.h"
#include "supervisors/tInputTimingControllerSettings.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputHWTSPControllerSettings.h"
#include "supervisors/tOutputTimingControllerSettings.h"
#include "supervisors/tQTM3CDIOImmedDigSettings.h"
#include "supervisors/tQTM3ChangeDetectionSettings.h"
#include "supervisors/tTemperatureSensorSettings.h"
#include "support/status.h"

namespace nTaskHarness {

namespace {

constexpr const char* kFile = "moduleConfigurers";
// The most channels a `set` step gives a front end's list.
constexpr uint32_t kMaxAIChannels = 256;

// Returns false so that a parser can report and leave in one statement. The caller passes its own
// line, which makes the status point at the check that failed and not at this helper.
bool refuse(tStatus2& status, uint32_t line) {
  setStatus(status, kErrInvalidArgument, kFile, line);
  return false;
}

// Reads a value for a 32-bit field of either sign. The unsigned range is tried first, then the
// negative half, which is kept as its two's complement pattern: "-1" gives 0xFFFFFFFF, and a
// caller with a signed field casts it back to -1. On a refusal out keeps its value and status
// holds the error.
bool number(const std::string& value, uint32_t& out, tStatus2& status) {
  uint64_t n = 0;
  if (!parseNumber(value, UINT32_MAX, n)) {
    int64_t s = 0;
    if (!parseSigned(value, INT32_MIN, INT32_MAX, s)) return refuse(status, __LINE__);
    out = static_cast<uint32_t>(static_cast<int32_t>(s));
    return true;
  }
  out = static_cast<uint32_t>(n);
  return true;
}

// board=, type=, index= of an identifier; false for another key.
bool identifierKey(tGeneralIdentifier& identifier, const std::string& key, const std::string& value,
                   tStatus2& status) {
  if (key == "board") {
    tGUID guid;
    if (!parseGUID(value, guid)) {
      // The key was recognised even though its value is bad, so the answer is still true. The
      // error is in status, and callers find it at the top of their next round.
      refuse(status, __LINE__);
      return true;
    }
    identifier.setDevice(guid);
  } else if (key == "type") {
    identifier.setTypeName(value.c_str(), status);
  } else if (key == "index") {
    uint32_t n = 0;
    // The index is set after a successful parse alone, so a bad value leaves the old one.
    if (number(value, n, status)) identifier.setIndex(n);
  } else {
    // Status is untouched here, which lets the caller go on to try the key against its own names.
    return false;
  }
  return true;
}

// Takes "channels=N" for the number of entries and "K.field=" for one field of entry K. K is
// checked against the current count, so "channels" has to come before the entries it makes room
// for.
void configureDAC(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tAORefactorDACSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    // This check is what stops the walk after identifierKey, setEntryCount or an unknown field has
    // failed, since those paths run on to the next round instead of returning.
    if (failed(status)) return;
    if (key == "channels") {
      uint32_t n = 0;
      if (!number(value, n, status)) return;
      // Checked before the entries are made, so an outsized number is refused without asking for
      // the memory.
      if (n > nVQTESSL100::tAORefactorDACSettings::kMaxEntries) {
        setStatus(status, kErrValueTooLarge, kFile, __LINE__);
        return;
      }
      if (!settings->setEntryCount(n)) setStatus(status, kErrOutOfMemory, kFile, __LINE__);
      continue;
    }
    const size_t dot = key.find('.');
    uint32_t channel = 0;
    // The part before the dot is the channel: "2.s1" splits into channel 2 and field "s1". A key
    // without a dot is refused here as well, as the only plain key, "channels", was handled above.
    if (dot == std::string::npos || !number(key.substr(0, dot), channel, status)) {
      refuse(status, __LINE__);
      return;
    }
    const uint32_t count = settings->getEntryCount(status);
    if (failed(status)) return;
    // Also catches a negative channel, which number turns into a large unsigned one: -1 becomes
    // 4294967295.
    if (channel >= count) {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return;
    }
    nVQTESSL100::tAO_DACChannelEntry& entry = settings->entry(channel);
    const std::string field = key.substr(dot + 1);
    // Tried before the number parse because a board or type value is text, which number would
    // refuse.
    if (identifierKey(entry.identifier, field, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (field == "s0") {
      entry.s0 = n;
    } else if (field == "s1") {
      // The cast brings back the sign that number folded into the unsigned word. s0 is stored as
      // it comes; s1 to s5 are signed.
      entry.s1 = static_cast<int32_t>(n);
    } else if (field == "s2") {
      entry.s2 = static_cast<int32_t>(n);
    } else if (field == "s3") {
      entry.s3 = static_cast<int32_t>(n);
    } else if (field == "s4") {
      entry.s4 = static_cast<int32_t>(n);
    } else if (field == "s5") {
      entry.s5 = static_cast<int32_t>(n);
    } else {
      refuse(status, __LINE__);
    }
  }
}

// Settings of this class take no identifier keys here. The remaining keys are words, flags and the
// ids of the two peer supervisors.
void configureTransfer(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tAOImmedTransferSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    // The factory name is text, so it has to be taken before the value is read as a number.
    if (key == "factory") {
      settings->setFactoryName(value.c_str());
      continue;
    }
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (key == "stride") {
      settings->stride = n;
    } else if (key == "bankUpdate") {
      settings->bankUpdate = n;
    } else if (key == "suppress") {
      settings->bankUpdateSuppress = n;
    } else if (key == "mask" && n <= UINT16_MAX) {
      // The bound is part of the condition for this key, so the cast loses nothing: mask=65536
      // does not become 0 but falls through to the refusal at the end, as an unknown key does.
      settings->updateMask = static_cast<uint16_t>(n);
    } else if (key == "dac") {
      settings->dacSupervisorID = n;
    } else if (key == "bank") {
      settings->bankSupervisorID = n;
    } else if (key == "noAction") {
      settings->noSoftwareAction = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

void configureInputTiming(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tInputTimingControllerSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  // The keys are spread over two parts of the settings: the timing values go to the record, while
  // the primitive's identifier and the three words lockRate, refuseCommit and countArgument go to
  // the block.
  tInputTimingSettingsData& r = settings->record;
  nVQTESSL100::tInputTimingIdentifierBlock& b = settings->block;
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    if (identifierKey(b.primitiveIdentifier, key, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (key == "startOnArm") {
      r.startOnArm = n;
    } else if (key == "endMode") {
      // endMode is the one signed field among these, so a negative mode given as text arrives with
      // its sign.
      r.endMode = static_cast<int32_t>(n);
    } else if (key == "sampleCount") {
      r.sampleCount = n;
    } else if (key == "scheduleTarget") {
      r.scheduleTarget = n;
    } else if (key == "variant") {
      r.scheduleTargetVariant = n;
    } else if (key == "scheduler") {
      r.schedulerActionId = n;
    } else if (key == "lockRate") {
      b.lockRate = n;
    } else if (key == "refuseCommit") {
      b.refuseCommit = n;
    } else if (key == "countArgument") {
      b.countArgument = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

// The bulk input transfer's settings: the endpoint pool (board=, type=,
// index=), the peers' ids, the sample size and the primitive's two words.
void configureInputDMA(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tInputDMATransferSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    // The endpoint pool is named through the shared identifier keys. They come first because their
    // values may be text.
    if (identifierKey(settings->endpointIdentifier, key, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (key == "coordinator") {
      settings->coordinatorSupervisorID = n;
    } else if (key == "timing") {
      settings->timingSupervisorID = n;
    } else if (key == "sampleSize") {
      settings->sampleSize = n;
    } else if (key == "mode") {
      // The completion mode is signed, so the cast restores a negative number; the other fields
      // keep the unsigned word.
      settings->completionMode = static_cast<int32_t>(n);
    } else if (key == "secondWord") {
      settings->secondWord = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

void configureInputTransfer(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tInputImmediateTransferSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  // Most keys write to the record. The factory name, the primitive's identifier, the timing peer's
  // id and noDoneAction belong to the settings object itself.
  tInputImmediateTransferSettingsData& r = settings->record;
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    // Taken ahead of both the identifier keys and the number parse, as its value is free text.
    if (key == "factory") {
      settings->setFactoryName(value.c_str());
      continue;
    }
    if (identifierKey(settings->primitiveIdentifier, key, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (key == "waitMode") {
      // Signed field: "-1" comes from number as 0xFFFFFFFF and is stored as -1.
      r.waitMode = static_cast<int32_t>(n);
    } else if (key == "samplesPerScan") {
      r.samplesPerScan = n;
    } else if (key == "bytesPerSample") {
      r.bytesPerSample = n;
    } else if (key == "finite") {
      r.finite = n;
    } else if (key == "limit") {
      r.sampleLimit = n;
    } else if (key == "timed") {
      r.timed = n;
    } else if (key == "minPeriodEnable") {
      r.minPeriodEnable = n;
    } else if (key == "minPeriod") {
      r.minPeriod = n;
    } else if (key == "timing") {
      settings->timingSupervisorID = n;
    } else if (key == "noAction") {
      settings->noDoneAction = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

// K.low=, K.high=, K.exponent=, K.unit= of a channel's range (both limits
// share the exponent and the unit), K.first=, K.second= of its inputs,
// K.channel= of the board's channel it measures and K.flagA=, K.flagB=.
void channelKey(nVQTESSP100::tAIChannelRecord& record, const std::string& field, uint32_t n, tStatus2& status) {
  // Undoes the folding done by number: "-10" arrives as 0xFFFFFFF6 and reads as -10 again. Limits,
  // exponent and inputs use this view; the unit, the channel and the flags use the unsigned n.
  const auto signedValue = static_cast<int32_t>(n);
  if (field == "low") {
    record.range.low.mantissa = signedValue;
  } else if (field == "high") {
    record.range.high.mantissa = signedValue;
  } else if (field == "exponent" && signedValue >= INT16_MIN && signedValue <= INT16_MAX) {
    // The exponent was checked against 16 bits in the condition, so -3 passes and 40000 ends in
    // the refusal below. Writing both limits keeps them on one scale, whichever of low=, high= and
    // exponent= comes first.
    record.range.low.exponent = static_cast<int16_t>(signedValue);
    record.range.high.exponent = static_cast<int16_t>(signedValue);
  } else if (field == "unit" && n <= UINT16_MAX) {
    // The same holds for the unit, which is unsigned: 65535 is the largest accepted, and a
    // negative number is refused because it arrives as a large one.
    record.range.low.unit = static_cast<uint16_t>(n);
    record.range.high.unit = static_cast<uint16_t>(n);
  } else if (field == "first") {
    record.firstInput = signedValue;
  } else if (field == "second") {
    record.secondInput = signedValue;
  } else if (field == "channel") {
    record.physicalChannel = n;
  } else if (field == "flagA") {
    record.flagA = n;
  } else if (field == "flagB") {
    record.flagB = n;
  } else {
    refuse(status, __LINE__);
  }
}

// Handles three sorts of keys: the front end's own identifier and words, "channels=N", which
// rebuilds the channel list, and "K.field=", which changes one record of it. The list has to be
// long enough before a record is addressed.
void configureAIFrontEnd(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tAIScanningFrontEndSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  nVQTESSP100::tAIChannelList& list = settings->channelList;
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    // The whole key is compared, so "type" names the front end's identifier, while "0.type" is no
    // match and goes on to the channel keys.
    if (identifierKey(settings->identifier, key, value, status)) continue;
    uint32_t n = 0;
    // Parsed before the key is looked at further, because all keys left, those of a channel
    // included, take numbers.
    if (!number(value, n, status)) return;
    const size_t dot = key.find('.');
    if (dot != std::string::npos) {
      uint32_t channel = 0;
      if (!number(key.substr(0, dot), channel, status)) return;
      // The list itself is the bound. A negative channel is a large number by now and fails here
      // too.
      if (channel >= list.size()) {
        setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
        return;
      }
      channelKey(list[channel], key.substr(dot + 1), n, status);
    } else if (key == "channels") {
      // channels=N: N channels with the record defaults.
      if (n > kMaxAIChannels) {
        setStatus(status, kErrValueTooLarge, kFile, __LINE__);
        return;
      }
      // The list starts afresh, so a "channels" given after some "K." keys discards what they set.
      list.clear();
      const nVQTESSP100::tAIChannelRecord defaults;
      for (uint32_t c = 0; c < n; ++c) {
        if (!list.append(defaults)) {
          setStatus(status, kErrOutOfMemory, kFile, __LINE__);
          return;
        }
      }
    } else if (key == "controlEnabled") {
      settings->controlEnabled = n;
    } else if (key == "second") {
      settings->secondWord = n;
    } else if (key == "third") {
      settings->thirdWord = n;
    } else if (key == "delay") {
      list.postProgramDelay = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

// A key and the u32 field it sets.
struct tWordKey {
  const char* key;
  // Points into one particular settings object. A table of these is therefore built anew in each
  // call and must not outlive the object.
  uint32_t* field;
};

// Sets the field the key names; false for a key not in the table.
bool wordKey(std::span<const tWordKey> keys, const std::string& key, const std::string& value, tStatus2& status) {
  for (const tWordKey& k : keys) {
    if (key != k.key) continue;
    // The result is dropped on purpose: true tells the caller that the key is known, and a bad
    // value is reported through status. The field then keeps what it held, since number writes on
    // success alone.
    number(value, *k.field, status);
    return true;
  }
  return false;
}

void configureCDIO(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tQTM3CDIOImmedDigSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  nVQTESSL100::tQTM3CDIOImmedDigSettings& s = *settings;
  // The table is local because it stores addresses inside this object. The keys share one form, a
  // plain 32-bit word, so no chain of comparisons is needed.
  const tWordKey keys[] = {{"lines", &s.lines},           {"kind", &s.lineKind},
                           {"initialMask", &s.initialValueMask}, {"initialValues", &s.initialValues},
                           {"initialLines", &s.initialStateLines}, {"setupDisabled", &s.lineSetupDisabled},
                           {"width", &s.correlatedWidth},  {"lane", &s.correlatedLane},
                           {"lineMask", &s.lineMask}};
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    if (identifierKey(s.identifier(), key, value, status)) continue;
    // The order is identifier, table, refusal. A known key with a bad value does not come to
    // refuse, so the status keeps the error that number set.
    if (!wordKey(keys, key, value, status)) refuse(status, __LINE__);
  }
}

// Combines a word table with a few keys handled by hand: the two PFI masks are 16 bits wide and
// cannot be reached through the table's uint32_t pointers, and the sample limit is assigned
// separately below them.
void configureChangeDetection(tObject& object, const tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<nVQTESSL100::tQTM3ChangeDetectionSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  nVQTESSL100::tQTM3ChangeDetectionSettings& s = *settings;
  nVQTESSP100::tChangeDetectionSettings& r = s.record;
  const tWordKey keys[] = {{"interrupts", &r.interruptsEnabled},
                           {"waitMode", &r.waitMode},
                           {"poll", &r.pollInterval},
                           {"rising", &r.port0Rising},
                           {"falling", &r.port0Falling},
                           {"sampleBytes", &r.sampleSize},
                           {"finite", &r.finite},
                           {"scheduler", &s.schedulerActionSupervisorID},
                           {"readable", &s.digReadableSupervisorID}};
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    if (identifierKey(s.primitiveIdentifier(), key, value, status)) continue;
    if (wordKey(keys, key, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (key == "pfiRising" || key == "pfiFalling") {
      // Without this check the cast would drop the upper half: 0x10000 would be stored as 0. Here
      // the error is kErrValueTooLarge, where an oversized mask in configureTransfer counts as an
      // invalid argument.
      if (n > UINT16_MAX) {
        setStatus(status, kErrValueTooLarge, kFile, __LINE__);
        return;
      }
      (key == "pfiRising" ? r.pfiRising : r.pfiFalling) = static_cast<uint16_t>(n);
    } else if (key == "limit") {
      // The value has passed through number, so a limit given this way is at most UINT32_MAX.
      r.sampleLimit = n;
    } else {
      refuse(status, __LINE__);
    }
  }
}

// The records of the board-service and student-device supervisors: the
// identifier, and words by the names the header lists.
template <class tSettings>
tSettings* settingsOf(tObject& object, tStatus2& status) {
  // Gives null together with kErrWrongClass for an object of another class, so callers just test
  // the pointer and return.
  auto* settings = objectCast<tSettings>(&object);
  if (settings == nullptr) setStatus(status, kErrWrongClass, kFile, __LINE__);
  return settings;
}

// The shared walk for settings made of an identifier and plain words. The pointers in words go
// into the same settings object as identifier. The braced list a caller writes lives until the
// call returns, which is as long as it is used here.
void configureWords(tGeneralIdentifier& identifier, std::initializer_list<tWordKey> words,
                    const tSettingValues& values, tStatus2& status) {
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    if (identifierKey(identifier, key, value, status)) continue;
    // Views the list as a span without copying it. An empty list matches no key, so whatever is
    // not an identifier key is then refused.
    if (!wordKey({words.begin(), words.size()}, key, value, status)) {
      refuse(status, __LINE__);
      return;
    }
  }
}

template <class tSettings>
void configureIdentifier(tObject& object, const tSettingValues& values, tStatus2& status) {
  // Passes an empty word list, so board, type and index are the keys accepted for these classes
  // and a key such as "value" is refused.
  if (auto* settings = settingsOf<tSettings>(object, status)) configureWords(settings->identifier, {}, values, status);
}

// Besides the identifier this class takes one word, so the table has a single row.
void configureEEPROM(tObject& object, const tSettingValues& values, tStatus2& status) {
  if (auto* s = settingsOf<nVQTESSL100::tEEPROMSettings>(object, status))
    configureWords(s->identifier, {{"value", &s->value}}, values, status);
}

void configureAnalogTrigger(tObject& object, const tSettingValues& values, tStatus2& status) {
  if (auto* s = settingsOf<nVQTESSL100::tAnalogTriggerSettings>(object, status)) {
    // The digit in a key is the array index: "w3" sets words[3] and "v1" sets values[1]. "w6" or
    // "v4" has no row and is refused, so an index from the text cannot run past an array.
    configureWords(s->identifier,
                   {{"w0", &s->words[0]},
                    {"w1", &s->words[1]},
                    {"w2", &s->words[2]},
                    {"w3", &s->words[3]},
                    {"w4", &s->words[4]},
                    {"w5", &s->words[5]},
                    {"v0", &s->values[0]},
                    {"v1", &s->values[1]},
                    {"v2", &s->values[2]},
                    {"v3", &s->values[3]}},
                   values, status);
  }
}

void configureDMM(tObject& object, const tSettingValues& values, tStatus2& status) {
  if (auto* s = settingsOf<nVQTESSL100::tDMMSettings>(object, status)) {
    // The same scheme with two configuration words and three values: "c1" sets configuration[1]
    // and "v2" sets values[2]. All of them are written as 32-bit words.
    configureWords(s->identifier,
                   {{"c0", &s->configuration[0]},
                    {"c1", &s->configuration[1]},
                    {"v0", &s->values[0]},
                    {"v1", &s->values[1]},
                    {"v2", &s->values[2]}},
                   values, status);
  }
}

// The numeric keys of one settings class, as one table: key -> where the
// value goes (a u32 view of the field).
template <class tSettings>
struct tNumberKey {
  const char* key;
  // Receives the object at the time of the call, so unlike a tWordKey table one of these can be a
  // constant shared by all calls. The lambdas in the tables capture nothing, which is what lets
  // them convert to this pointer, and they make any cast their field needs.
  void (*store)(tSettings& settings, uint32_t value);
};

// Applies identifier keys (when the class has one) and the table's keys;
// any other key is refused.
template <class tSettings, size_t N>
void configureByTable(tObject& object, const tSettingValues& values, const tNumberKey<tSettings> (&keys)[N],
                      tGeneralIdentifier* (*identifier)(tSettings&), tStatus2& status) {
  // The type argument picks both the class to cast to and the table that fits it, so a table
  // cannot be applied to an object of another class.
  auto* settings = objectCast<tSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    // The callback finds the identifier inside the object, as classes keep it under different
    // names. It is null for a class without one, and the keys board, type and index are then
    // looked up in the table like the rest.
    if (identifier != nullptr && identifierKey(*identifier(*settings), key, value, status)) continue;
    const tNumberKey<tSettings>* found = nullptr;
    for (const tNumberKey<tSettings>& k : keys)
      if (key == k.key) found = &k;
    // Tested before the value is parsed, so an unknown key is refused as such whatever its value
    // looks like.
    if (found == nullptr) {
      refuse(status, __LINE__);
      return;
    }
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    // Runs after a successful parse, because store has no status through which it could report.
    found->store(*settings, n);
  }
}

using nVQTESSL100::tInputHWTSPControllerSettings;
using nVQTESSL100::tOutputDMATransferSettings;
using nVQTESSL100::tOutputFIFOTransferSettings;
using nVQTESSL100::tOutputHWTSPControllerSettings;
using nVQTESSL100::tOutputTimingControllerSettings;

// Rows write either to the settings object or to its record, and the key does not show which. A
// new numeric field needs just a row here; configureOutputTiming stays as it is.
const tNumberKey<tOutputTimingControllerSettings> kOutputTimingKeys[] = {
    {"fixedUpdateInterval", [](tOutputTimingControllerSettings& s, uint32_t v) { s.fixedUpdateInterval = v; }},
    {"refuseCommit", [](tOutputTimingControllerSettings& s, uint32_t v) { s.refuseCommit = v; }},
    {"scheduler", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.schedulerSupervisorID = v; }},
    {"updateInterval", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.updateInterval = v; }},
    {"fifoEnable", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.fifoEnable = v; }},
    {"firstSegmentLength", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.firstSegmentLength = v; }},
    {"segmentLength", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.segmentLength = v; }},
    {"segmentCount", [](tOutputTimingControllerSettings& s, uint32_t v) { s.record.segmentCount = v; }},
    // The block's channel order: channels 0 .. N-1 (at most 64).
    {"channels",
     [](tOutputTimingControllerSettings& s, uint32_t v) {
       s.record.extraWords.clear();
       // channels=3 gives 0, 1, 2. A larger number than the cap is not refused: 100 gives 0 to 63.
       // Clearing first makes a repeated key replace the order instead of adding to it.
       for (uint32_t c = 0; c < v && c < 64; ++c) s.record.extraWords.push_back(c);
     }},
};

const tNumberKey<tOutputFIFOTransferSettings> kOutputFIFOKeys[] = {
    {"bytesPerWrite", [](tOutputFIFOTransferSettings& s, uint32_t v) { s.bytesPerWrite = v; }},
    {"bytesPerSet", [](tOutputFIFOTransferSettings& s, uint32_t v) { s.bytesPerSet = v; }},
    {"finite", [](tOutputFIFOTransferSettings& s, uint32_t v) { s.finite = v; }},
    {"totalSets", [](tOutputFIFOTransferSettings& s, uint32_t v) { s.totalSets = v; }},
    {"timing", [](tOutputFIFOTransferSettings& s, uint32_t v) { s.timingSupervisorID = v; }},
};

// The bulk output transfer's five words, the coordinator (peer 1) and the
// output timing supervisor (peer 2), the sample size.
const tNumberKey<tOutputDMATransferSettings> kOutputDMAKeys[] = {
    {"stopWarning", [](tOutputDMATransferSettings& s, uint32_t v) { s.word0 = static_cast<int32_t>(v); }},
    {"waitForData", [](tOutputDMATransferSettings& s, uint32_t v) { s.word1 = v; }},
    {"word2", [](tOutputDMATransferSettings& s, uint32_t v) { s.word2 = static_cast<int32_t>(v); }},
    {"keepHardwareCode", [](tOutputDMATransferSettings& s, uint32_t v) { s.word3 = v; }},
    {"word4", [](tOutputDMATransferSettings& s, uint32_t v) { s.word4 = v; }},
    {"coordinator", [](tOutputDMATransferSettings& s, uint32_t v) { s.peers[1] = v; }},
    {"timing", [](tOutputDMATransferSettings& s, uint32_t v) { s.peers[2] = v; }},
    {"sampleSize", [](tOutputDMATransferSettings& s, uint32_t v) { s.trailingID = v; }},
};

// writeMode is the signed field of this table, so its row casts; the others store the word as it
// comes.
const tNumberKey<tOutputHWTSPControllerSettings> kOutputHWTSPKeys[] = {
    {"noStatusChecks", [](tOutputHWTSPControllerSettings& s, uint32_t v) { s.noStatusChecks = v; }},
    {"writeMode", [](tOutputHWTSPControllerSettings& s, uint32_t v) { s.record.writeMode = static_cast<int32_t>(v); }},
    {"lateLimit", [](tOutputHWTSPControllerSettings& s, uint32_t v) { s.record.lateLimit = v; }},
    {"allowLate", [](tOutputHWTSPControllerSettings& s, uint32_t v) { s.record.allowLate = v; }},
    // The primitive's channels: 0 .. N-1 (at most 64).
    {"channels",
     [](tOutputHWTSPControllerSettings& s, uint32_t v) {
       s.record.channels.clear();
       // Same rule as for the output timing's channel order: channels=2 gives 0 and 1, channels=0
       // leaves the list empty, and the bound stops the loop at 64 entries.
       for (uint32_t c = 0; c < v && c < 64; ++c) s.record.channels.push_back(c);
     }},
};

// copyMode and compareMode are signed, and their rows turn the pattern made by number back into a
// negative value where one was given.
const tNumberKey<tInputHWTSPControllerSettings> kInputHWTSPKeys[] = {
    {"noStatusChecks", [](tInputHWTSPControllerSettings& s, uint32_t v) { s.noStatusChecks = v; }},
    {"samplesPerRecord", [](tInputHWTSPControllerSettings& s, uint32_t v) { s.record.samplesPerRecord = v; }},
    {"sampleBytes", [](tInputHWTSPControllerSettings& s, uint32_t v) { s.record.sampleBytes = v; }},
    {"slotBytes", [](tInputHWTSPControllerSettings& s, uint32_t v) { s.record.slotBytes = v; }},
    {"copyMode", [](tInputHWTSPControllerSettings& s, uint32_t v) { s.record.copyMode = static_cast<int32_t>(v); }},
    {"compareMode",
     [](tInputHWTSPControllerSettings& s, uint32_t v) { s.record.compareMode = static_cast<int32_t>(v); }},
};

// The callback for classes whose identifier is the member primitiveIdentifier. Its address is
// passed to configureByTable, which calls it with the object already cast.
template <class tSettings>
tGeneralIdentifier* primitiveIdentifierOf(tSettings& settings) {
  return &settings.primitiveIdentifier;
}

void configureOutputTiming(tObject& object, const tSettingValues& values, tStatus2& status) {
  configureByTable(object, values, kOutputTimingKeys, &primitiveIdentifierOf<tOutputTimingControllerSettings>,
                   status);
}

void configureOutputFIFO(tObject& object, const tSettingValues& values, tStatus2& status) {
  // The settings type is spelled out because a null pointer in the callback's place gives the
  // compiler nothing to deduce it from. With null, this class accepts the keys of its table and no
  // others.
  configureByTable<tOutputFIFOTransferSettings>(object, values, kOutputFIFOKeys, nullptr, status);
}

// This class names its identifier differently, so it needs a callback of its own instead of
// primitiveIdentifierOf.
tGeneralIdentifier* outputDMAIdentifierOf(tOutputDMATransferSettings& settings) { return &settings.identifier; }

void configureOutputDMA(tObject& object, const tSettingValues& values, tStatus2& status) {
  configureByTable(object, values, kOutputDMAKeys, &outputDMAIdentifierOf, status);
}

void configureOutputHWTSP(tObject& object, const tSettingValues& values, tStatus2& status) {
  configureByTable(object, values, kOutputHWTSPKeys, &primitiveIdentifierOf<tOutputHWTSPControllerSettings>,
                   status);
}

void configureInputHWTSP(tObject& object, const tSettingValues& values, tStatus2& status) {
  configureByTable(object, values, kInputHWTSPKeys, &primitiveIdentifierOf<tInputHWTSPControllerSettings>, status);
}

// banks=N, then I.b0= I.b1= I.board= I.type= I.index= per bank.
void configureBanks(tObject& object, const tSettingValues& values, tStatus2& status) {
  // Works like configureDAC with banks in place of channels: "banks=2" makes entries 0 and 1, and
  // then "1.b0=5" sets b0 of the second.
  auto* settings = objectCast<nVQTESSL100::tAOBankSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, kFile, __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    if (failed(status)) return;
    if (key == "banks") {
      uint32_t n = 0;
      if (!number(value, n, status)) return;
      // The limit is tested first, so the out-of-memory status below means a failed allocation and
      // not a number that was too large.
      if (n > nVQTESSL100::tAOBankSettings::kMaxEntries) {
        setStatus(status, kErrValueTooLarge, kFile, __LINE__);
        return;
      }
      if (!settings->setEntryCount(n)) setStatus(status, kErrOutOfMemory, kFile, __LINE__);
      continue;
    }
    const size_t dot = key.find('.');
    uint32_t bank = 0;
    // "banks" was dealt with above, so a key that gets here must have a dot with a number before
    // it. "b0=5" without a bank is refused.
    if (dot == std::string::npos || !number(key.substr(0, dot), bank, status)) {
      refuse(status, __LINE__);
      return;
    }
    const uint32_t count = settings->getEntryCount(status);
    if (failed(status)) return;
    // With two banks the last index is 1. Before "banks" has made any entries, an object that
    // holds none refuses index 0 as well.
    if (bank >= count) {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return;
    }
    nVQTESSL100::tAOBankEntry& entry = settings->entry(bank);
    const std::string field = key.substr(dot + 1);
    if (identifierKey(entry.identifier, field, value, status)) continue;
    uint32_t n = 0;
    if (!number(value, n, status)) return;
    if (field == "b0") {
      entry.b0 = n;
    } else if (field == "b1") {
      // b1 is signed and b0 is not, so b1=-1 is stored as -1.
      entry.b1 = static_cast<int32_t>(n);
    } else {
      refuse(status, __LINE__);
    }
  }
}

}  // namespace

// Pairs are made by class name as text, which the compiler cannot check against the function
// beside it. A configurer run on an object of another class sets kErrWrongClass and changes
// nothing. A new settings class needs its configurer above and a line here.
void addModuleConfigurers(tTaskHarness& harness) {
  harness.addConfigurer("nVQTESSL100::tOutputTimingControllerSettings", &configureOutputTiming);
  harness.addConfigurer("nVQTESSL100::tOutputFIFOTransferSettings", &configureOutputFIFO);
  harness.addConfigurer("nVQTESSL100::tOutputDMATransferSettings", &configureOutputDMA);
  harness.addConfigurer("nVQTESSL100::tOutputHWTSPControllerSettings", &configureOutputHWTSP);
  harness.addConfigurer("nVQTESSL100::tInputHWTSPControllerSettings", &configureInputHWTSP);
  harness.addConfigurer("nVQTESSL100::tAOBankSettings", &configureBanks);
  harness.addConfigurer("nVQTESSL100::tQTM3CDIOImmedDigSettings", &configureCDIO);
  harness.addConfigurer("nVQTESSL100::tQTM3ChangeDetectionSettings", &configureChangeDetection);
  harness.addConfigurer("nVQTESSL100::tAORefactorDACSettings", &configureDAC);
  harness.addConfigurer("nVQTESSL100::tAOImmedTransferSettings", &configureTransfer);
  // Two classes that have nothing but an identifier to set share one template; the type argument
  // decides which class the object is cast to.
  harness.addConfigurer("nVQTESSL100::tCalPWMSettings", &configureIdentifier<nVQTESSL100::tCalPWMSettings>);
  harness.addConfigurer("nVQTESSL100::tTemperatureSensorSettings",
                        &configureIdentifier<nVQTESSL100::tTemperatureSensorSettings>);
  harness.addConfigurer("nVQTESSL100::tEEPROMSettings", &configureEEPROM);
  harness.addConfigurer("nVQTESSL100::tAnalogTriggerSettings", &configureAnalogTrigger);
  harness.addConfigurer("nVQTESSL100::tDMMSettings", &configureDMM);
  harness.addConfigurer("nVQTESSL100::tInputTimingControllerSettings", &configureInputTiming);
  harness.addConfigurer("nVQTESSL100::tInputImmediateTransferSettings", &configureInputTransfer);
  harness.addConfigurer("nVQTESSL100::tInputDMATransferSettings", &configureInputDMA);
  // The name comes from the settings class itself here, so it follows a change made there, while
  // the literals above have to be kept in step by hand.
  harness.addConfigurer(nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName, &configureAIFrontEnd);
}

}  // namespace nTaskHarness
