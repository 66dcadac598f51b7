#include "primitives/output/outputTimingSettingsData.h"

#include <cstring>
#include <new>

#include "primitives/settingsFieldWalk.h"
#include "support/status.h"

namespace {

constexpr const char* kSource = "tOutputTimingSettingsData";

// A read count reserves at most this many elements up front; a longer list
// grows as its elements actually arrive, so a corrupt count cannot make the
// reader ask for gigabytes before the first element is there.
constexpr uint32_t kReserveAhead = 1024;

// Sets the list's failure flag without touching its elements: the vector
// refuses a request beyond what any allocation could hold by setting it.
void markFailed(tVector<uint32_t>& list) { list.reserve(SIZE_MAX); }

void checkList(const tVector<uint32_t>& list, const tStatusRef& status) {
  if (list.failed()) setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
}

}  // namespace

tOutputTimingSettingsData& tOutputTimingSettingsData::operator=(const tOutputTimingSettingsData& other) {
  if (this == &other) return *this;
  updateInterval = other.updateInterval;
  firstSegmentLength = other.firstSegmentLength;
  segmentLength = other.segmentLength;
  segmentCount = other.segmentCount;
  updateClockMode = other.updateClockMode;
  startTriggerOption = other.startTriggerOption;
  field6 = other.field6;
  field7 = other.field7;
  segmentEventMode = other.segmentEventMode;
  field9 = other.field9;
  initialDelay = other.initialDelay;
  flag11 = other.flag11;
  flag12 = other.flag12;
  flag13 = other.flag13;
  fifoEnable = other.fifoEnable;
  fifoEventsAtStartOff = other.fifoEventsAtStartOff;
  fifoMode = other.fifoMode;
  fifoFlag = other.fifoFlag;

  extraWords.clear();
  if (extraWords.reserve(other.extraWords.size())) {
    for (uint32_t word : other.extraWords) extraWords.push_back(word);
  }
  // A list copied from one that had lost elements is no more complete.
  if (other.extraWords.failed()) markFailed(extraWords);

  waitIdleAtStart = other.waitIdleAtStart;
  field27 = other.field27;
  field28 = other.field28;
  field29 = other.field29;
  field30 = other.field30;
  field32 = other.field32;
  startTriggerMode = other.startTriggerMode;
  pllTracking = other.pllTracking;
  field35 = other.field35;
  field36 = other.field36;
  field37 = other.field37;
  schedulerSupervisorID = other.schedulerSupervisorID;
  return *this;
}

bool tOutputTimingSettingsData::operator==(const tOutputTimingSettingsData& other) const {
  if (extraWords.size() != other.extraWords.size()) return false;
  if (extraWords.size() != 0 &&
      std::memcmp(extraWords.begin(), other.extraWords.begin(), extraWords.size() * sizeof(uint32_t)) != 0) {
    return false;
  }
  return updateInterval == other.updateInterval && firstSegmentLength == other.firstSegmentLength &&
         segmentLength == other.segmentLength && segmentCount == other.segmentCount &&
         updateClockMode == other.updateClockMode && startTriggerOption == other.startTriggerOption &&
         field6 == other.field6 && field7 == other.field7 && segmentEventMode == other.segmentEventMode &&
         field9 == other.field9 && initialDelay == other.initialDelay && flag11 == other.flag11 &&
         flag12 == other.flag12 && flag13 == other.flag13 && fifoEnable == other.fifoEnable &&
         fifoEventsAtStartOff == other.fifoEventsAtStartOff && fifoMode == other.fifoMode &&
         fifoFlag == other.fifoFlag && waitIdleAtStart == other.waitIdleAtStart && field27 == other.field27 &&
         field28 == other.field28 && field29 == other.field29 && field30 == other.field30 &&
         field32 == other.field32 && startTriggerMode == other.startTriggerMode &&
         pllTracking == other.pllTracking && field35 == other.field35 && field36 == other.field36 &&
         field37 == other.field37 && schedulerSupervisorID == other.schedulerSupervisorID;
}

// The scalar fields ahead of the list and after it. Templates over the
// record's constness: a write walks the caller's const record, a read fills it.
template <class tSelf>
void tOutputTimingSettingsData::walkHead(tSelf& r, tSettingsFieldWalk& walk) {
  walk(r.updateInterval)(r.firstSegmentLength)(r.segmentLength)(r.segmentCount);
  walk(r.updateClockMode)(r.startTriggerOption)(r.field6)(r.field7)(r.segmentEventMode)(r.field9);
  walk(r.initialDelay)(r.flag11)(r.flag12)(r.flag13)(r.fifoEnable)(r.fifoEventsAtStartOff)(r.fifoMode)(r.fifoFlag);
}

template <class tSelf>
void tOutputTimingSettingsData::walkTail(tSelf& r, tSettingsFieldWalk& walk) {
  walk(r.waitIdleAtStart)(r.field27)(r.field28)(r.field29)(r.field30)(r.field32)(r.startTriggerMode);
  walk(r.pllTracking)(r.field35)(r.field36)(r.field37)(r.schedulerSupervisorID);
}

void tOutputTimingSettingsData::writeExternal(const iValueVisitor& visitor, void* sink,
                                              const tStatusRef& status) const {
  checkList(extraWords, status);
  if (::failed(status)) return;
  tSettingsFieldWalk walk(visitor, sink, status);
  walkHead(*this, walk);
  size_t size = extraWords.size();
  if (size > UINT32_MAX) setStatus(status, kErrCountTooLarge, kSource, __LINE__);
  uint32_t count = static_cast<uint32_t>(size);
  walk(count);
  for (uint32_t word : extraWords) walk(word);
  walkTail(*this, walk);
}

void tOutputTimingSettingsData::readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status) {
  checkList(extraWords, status);
  if (::failed(status)) return;
  tSettingsFieldWalk walk(visitor, source, status);
  walkHead(*this, walk);
  uint32_t count = 0;
  walk(count);
  extraWords.clear();
  extraWords.reserve(count < kReserveAhead ? count : kReserveAhead);
  // Whatever the reader reports (an error, or short data) ends the list: the
  // elements after it would be made up, and a count read under an error is
  // none to loop over.
  const int32_t before = status.getCode();
  for (uint32_t i = 0; i < count && !::failed(status); ++i) {
    uint32_t word = 0;
    walk(word);
    if (status.getCode() != before) break;
    if (!extraWords.failed()) extraWords.push_back(word);
  }
  walkTail(*this, walk);
  checkList(extraWords, status);
}

void tOutputTimingSettingsData::writeExternal(iValueWriter& writer, int32_t& status) const {
  writeExternal(kObjectWriteVisitor, static_cast<iValueWriter*>(&writer), tStatusRef::of(status));
}

void tOutputTimingSettingsData::readExternal(iValueReader& reader, int32_t& status) {
  readExternal(kObjectReadVisitor, static_cast<iValueReader*>(&reader), tStatusRef::of(status));
}

bool replaceOutputTimingSettings(tOutputTimingSettingsData& into, const tOutputTimingSettingsData& from,
                                 tStatus2& status) {
  if (failed(status) || &from == &into) return false;
  into.~tOutputTimingSettingsData();
  ::new (static_cast<void*>(&into)) tOutputTimingSettingsData();
  into = from;
  if (into.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return false;
  }
  return true;
}
