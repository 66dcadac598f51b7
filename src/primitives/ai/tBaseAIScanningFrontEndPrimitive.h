// What every AI scanning front end shares: the channel list it scans, the
// front-end descriptor of the board it is attached to, its life state, and
// the slots of the generic control codes that its supervisor's
// auto-controller calls (1 commit, 4100, 2, 3, 4101, 4 uncommit). The QTM3
// layer and the family front ends fill the slots.
//
// Life state: 5 while constructing, 1 when constructed, attached or edited,
// 2 once a family has committed. Only the state is atomic: readiness may be
// asked from another thread; everything else is called by one supervisor,
// one call at a time.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "objects/tObject.h"
#include "primitives/ai/tAIChannelList.h"
#include "support/tPrimitiveState.h"

class tStatus2;

namespace nVQTESSP100 {

class tBaseAIScanningFrontEndPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tBaseAIScanningFrontEndPrimitive, tObject)

  // Where the base reports (its callers compare against these).
  static constexpr const char* kSource = "tBaseAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineControl2 = 82;
  static constexpr uint32_t kLineControl3 = 87;
  static constexpr uint32_t kLineReservedOperation = 118;
  static constexpr uint32_t kLineRangeIndex = 130;
  static constexpr uint32_t kLineRangeMissing = 133;
  static constexpr uint32_t kLineInputsIndex = 150;

  ~tBaseAIScanningFrontEndPrimitive() override = default;
  tBaseAIScanningFrontEndPrimitive(const tBaseAIScanningFrontEndPrimitive&) = delete;
  tBaseAIScanningFrontEndPrimitive& operator=(const tBaseAIScanningFrontEndPrimitive&) = delete;

  // Copies the records (deeply) and the four list-level fields and returns
  // the state to 1. kErrOutOfMemory when the held or the given list has
  // failed, or when the copy cannot be made (the held list then stays as it
  // was).
  virtual void setChannelList(const tAIChannelList& list, tStatus2& status);

  // The generic control codes, in the order the auto-controller's table
  // gives them, with the reserved steps between them.
  virtual void reservedControlStep1(tStatus2& status) = 0;
  virtual void commit(tStatus2& status) = 0;  // code 1
  virtual void reservedControlStep2(tStatus2& status) = 0;
  virtual void onControl4100(tStatus2& status) = 0;
  virtual void onControl2(tStatus2& status);  // kErrUnsupported here
  virtual void onControl3(tStatus2& status);  // kErrUnsupported here
  virtual void onControl4101(tStatus2& status) = 0;
  virtual void reservedControlStep3(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;  // code 4
  virtual void reservedControlStep4(tStatus2& status) = 0;

  // Keeps the descriptor (not owned; may be null) and returns the state to
  // 1; kErrOutOfMemory, with nothing changed, when the list has failed.
  virtual void attachDevice(const tAIFrontEndCaps* descriptor, tStatus2& status);
  // kErrUnsupported.
  virtual void reservedOperation(tStatus2& status);
  // State 1..4 and a descriptor attached.
  virtual bool isReady();

  // The supervisor's channel-editing codes 0x1007 and 0x1008; an edit
  // returns the state to 1. An index at or beyond the record count is
  // kErrNotAllowed and a null range kErrMissingObject, each changing
  // nothing.
  void setChannelRange(uint32_t index, const tPhysicalValueRange* range, tStatus2& status);
  void setChannelInputs(uint32_t index, uint32_t firstInput, uint32_t secondInput, tStatus2& status);

  const tAIChannelList& channelList() const { return _channelList; }
  const tAIFrontEndCaps* descriptor() const { return _descriptor; }
  uint32_t state() const { return _state.getState(); }

 protected:
  tBaseAIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor, tStatus2& status);
  // The broker's default construction: what it could report has nowhere to
  // go (and an empty list cannot have failed).
  explicit tBaseAIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor);

  // kErrOutOfMemory when the list's container has failed; true then.
  bool listFailed(tStatus2& status) const;

  const tAIFrontEndCaps* _descriptor;
  tAIChannelList _channelList;
  tPrimitiveState _state;
};

}  // namespace nVQTESSP100
