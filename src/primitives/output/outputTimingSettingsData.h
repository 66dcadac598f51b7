// The output timing settings record: what the output timing controller
// supervisor hands to the QTM3 and remote output timing controllers, and
// what the output timing settings class carries in its external form.
// Field meanings are the output timing controller's; the record only keeps,
// copies and serialises them.
//
// The channel-order list (`extraWords`) is a growable array whose failed
// allocation sets its failure flag; the flag is never cleared, and every
// external form and every user turns it into kErrOutOfMemory before anything
// else.
#pragma once

#include <cstdint>

#include "primitives/settingsFieldWalk.h"
#include "support/serialization.h"
#include "support/tStatusRecord.h"
#include "support/tVector.h"

class tStatus2;

class tOutputTimingSettingsData {
 public:
  tOutputTimingSettingsData() = default;
  tOutputTimingSettingsData(const tOutputTimingSettingsData& other) { *this = other; }
  // Copies every field and the list; a list that cannot be allocated, or a
  // source list that had failed, leaves the failure flag set.
  tOutputTimingSettingsData& operator=(const tOutputTimingSettingsData& other);
  // Fields and list contents; the failure flags are not compared.
  bool operator==(const tOutputTimingSettingsData& other) const;

  bool failed() const { return extraWords.failed(); }

  // The external form: every field in declaration order, the list as a u32
  // element count followed by the elements. kErrOutOfMemory first when the list
  // has failed; then nothing is written or read while the status holds an
  // error.
  void writeExternal(iValueWriter& writer, int32_t& status) const;
  void readExternal(iValueReader& reader, int32_t& status);
  void writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const;
  void readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status);

  uint32_t updateInterval = 0;      // 0
  uint32_t firstSegmentLength = 0;  // 1
  uint32_t segmentLength = 0;       // 2
  uint32_t segmentCount = 0;        // 3
  int32_t updateClockMode = 0;      // 4
  int32_t startTriggerOption = 1;   // 5
  int32_t field6 = 1;
  int32_t field7 = 0;
  int32_t segmentEventMode = 1;  // 8
  int32_t field9 = 0;
  uint32_t initialDelay = 2;  // 10
  int32_t flag11 = 0;
  int32_t flag12 = 0;
  int32_t flag13 = 0;
  uint32_t fifoEnable = 1;            // 14
  uint32_t fifoEventsAtStartOff = 0;  // 15
  int32_t fifoMode = 0;               // 16
  uint32_t fifoFlag = 0;              // 17
  tVector<uint32_t> extraWords;       // the block's channel-order list
  uint32_t waitIdleAtStart = 1;       // 26
  uint32_t field27 = 0;
  uint32_t field28 = 0;
  uint32_t field29 = 0;
  uint64_t field30 = 0;
  uint32_t field32 = 0;
  int32_t startTriggerMode = 0;  // 33
  uint32_t pllTracking = 0;      // 34
  uint32_t field35 = 0;
  uint32_t field36 = 0;
  uint32_t field37 = 0;
  uint32_t schedulerSupervisorID = 0xFFFFFFFFu;  // 38: none

 private:
  template <class tSelf>
  static void walkHead(tSelf& record, tSettingsFieldWalk& walk);
  template <class tSelf>
  static void walkTail(tSelf& record, tSettingsFieldWalk& walk);
};

// A controller's settings become a copy of `from` in a fresh record: the
// list's failure mark is never cleared, and a copy that failed once must
// not keep every later commit failing. A copy that fails: kErrOutOfMemory,
// false. Nothing happens while the status holds an error or when both are one.
bool replaceOutputTimingSettings(tOutputTimingSettingsData& into, const tOutputTimingSettingsData& from,
                                 tStatus2& status);
