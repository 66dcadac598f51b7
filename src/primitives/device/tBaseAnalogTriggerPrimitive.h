// The analog trigger of a board: the board compares a selected analog
// source against two programmed values, and the QTM3 trigger block routes
// the result like any other trigger. The analog-trigger supervisor writes
// the six trigger words, one at a time (each write makes the primitive not
// programmed again), and drives the primitive: program (control code 1),
// arm (4100), disarm (4) and cancel (its commit-cancel).
//
// States: 5 while constructing (and after a construction that failed),
// 1 idle, 2 programmed.
//
// tBoardAnalogTriggerPrimitive is what the bridge-board families share:
// the trigger-block register 0xA0, the two source adaptors of the device
// (board-services registers 0x26 and 0x24) and the settling time of the
// product's analog-trigger record, slept in full after every program. None
// of the maps, adaptors or records is owned.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "objects/tObject.h"
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"
#include "regmaps/qtm3/tTriggers.h"
#include "status/tStatus2.h"
#include "support/tPreciseTimer.h"
#include "support/tPrimitiveState.h"

namespace nVQTESSP100 {

// Whether the channel of source 1 is one the board has: below the family's
// reach (what its selection field can name without aliasing another
// source or channel) and, when the product says how many AI channels the
// board has, below that. kErrIndexOutOfRange otherwise.
bool analogTriggerChannelInReach(uint32_t channel, uint32_t reach, const tProductCapsRecord* product,
                                 tStatus2& status, const char* source, uint32_t line);

class tBaseAnalogTriggerPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tBaseAnalogTriggerPrimitive, tObject)

  static constexpr const char* kSource = "tBaseAnalogTriggerPrimitive";

  // The trigger words.
  enum tWord : uint32_t {
    kWordSource = 0,   // what is compared: 1 an AI channel (kWordChannel), 2 and 3 the other selections
    kWordMode = 1,     // 0..4, the condition (translator A); 3 and 4 need arm's re-arm pulse
    kWordValueA = 2,   // to source adaptor 1 (board services 0x26), 16 bits
    kWordValueB = 3,   // to source adaptor 0 (board services 0x24), 16 bits
    kWordChannel = 4,  // the AI channel of source 1
    kWordSpare = 5,    // kept, read by no local family
    kWordCount = 6,
  };

  static constexpr uint32_t kStateIdle = 1;
  static constexpr uint32_t kStateProgrammed = 2;
  static constexpr uint32_t kStateConstructing = 5;

  ~tBaseAnalogTriggerPrimitive() override = default;
  tBaseAnalogTriggerPrimitive(const tBaseAnalogTriggerPrimitive&) = delete;
  tBaseAnalogTriggerPrimitive& operator=(const tBaseAnalogTriggerPrimitive&) = delete;

  // Every operation that takes a status does nothing when it already holds
  // an error.
  virtual void program(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  virtual void arm(tStatus2&) {}
  virtual void cancel(tStatus2& status) = 0;
  virtual uint32_t isAvailable() { return 1; }

  // The supervisor's write of one word: no hardware access, state 1. A
  // word beyond the six: kErrIndexOutOfRange, nothing changed.
  void setWord(uint32_t index, uint32_t value, tStatus2& status);
  // All six words, then state 1 once: nothing sees the state change before
  // every word is the new one. A trigger in state 5 stays there.
  void setWords(const uint32_t (&words)[kWordCount], tStatus2& status);
  uint32_t word(uint32_t index) const { return index < kWordCount ? _words[index] : 0; }
  uint32_t state() const { return _state.getState(); }

 protected:
  tBaseAnalogTriggerPrimitive();

  tPrimitiveState _state;
  uint32_t _words[kWordCount] = {};
};

class tBoardAnalogTriggerPrimitive : public tBaseAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tBoardAnalogTriggerPrimitive, tBaseAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tBoardAnalogTriggerPrimitive";

  // A programmed trigger is cancelled (its adaptors zeroed) on the way out.
  ~tBoardAnalogTriggerPrimitive() override;

  // The source selection, 0xA0's condition, the two values, the settling
  // time, whatever the family waits for after it; state 2. Refused before
  // any write: a value word wider than 16 bits (kErrValueTooLarge), a source or
  // channel the family cannot select (kErrIndexOutOfRange). A mode outside 0..4
  // is the translator's kErrNotAllowed, after the selection went out. Any error
  // on the way zeroes both adaptors (on a status of its own) and leaves state
  // 1, the error staying in the caller's status. A trigger whose construction
  // failed refuses this, arm and disarm with kErrMissingObject and touches
  // nothing.
  void program(tStatus2& status) final;
  // Modes 3 and 4 only: the re-arm pulse (0xA0 bit 5), then one read-back.
  void arm(tStatus2& status) final;
  // The adaptors to 0 on the caller's status; state 1.
  void disarm(tStatus2& status) override;
  // Only when programmed: the family's quiet steps on a status of their own
  // (its result dropped), then state 1, whatever they met.
  void cancel(tStatus2& status) final;

  tTriggers* triggers() const { return _triggers; }
  const tPreciseTimer& settlingTimer() const { return _settling; }

 protected:
  tBoardAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1, tAnalogTriggerSourceAdaptor* adaptor0,
                               tTriggers* triggers)
      : _triggers(triggers), _adaptor1(adaptor1), _adaptor0(adaptor0) {}

  // The end of every family's construction, on the caller's status: the
  // settling timer's timeout, then the family's quiet steps; state 1.
  void finishConstruction(const tAnalogTriggerCaps* record, tStatus2& status);
  // True (and kErrMissingObject) when the trigger cannot run an operation: its
  // construction failed or something it uses is missing.
  bool refuses(tStatus2& status, uint32_t line);
  // Whether everything the operations use is there.
  virtual bool usable() const { return _triggers != nullptr && _adaptor1 != nullptr && _adaptor0 != nullptr; }
  // The family's source selection (first step of program; checks before it
  // writes).
  virtual void programSelection(tStatus2& status) = 0;
  // After the settling time (Beryl: the wait for the selection).
  virtual void afterSettling(tStatus2&) {}
  // What cancel, a failed program, the destructor and construction do to
  // leave the trigger quiet; the adaptors to 0 unless a family adds to it.
  virtual void quiet(tStatus2& status) { zeroAdaptors(status); }

  void zeroAdaptors(tStatus2& status);
  static const tAnalogTriggerCaps* recordOf(const tProductCapsRecord* product) {
    return product != nullptr && product->aiCaps != nullptr ? product->aiCaps->analogTrigger : nullptr;
  }

  tTriggers* _triggers;
  tAnalogTriggerSourceAdaptor* _adaptor1;
  tAnalogTriggerSourceAdaptor* _adaptor0;
  tPreciseTimer _settling;
};

}  // namespace nVQTESSP100
