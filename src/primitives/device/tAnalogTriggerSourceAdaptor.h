// How an analog trigger gives its two compare values to the board: source
// adaptor i writes the 16-bit board-services register 0x24 + 2 i (element
// i of the block's 16-bit register array) and then reads the block's
// read-back register, so that the posted write has reached the board before
// the trigger goes on. The device owns both adaptors; the map is the
// board's first board-services map, not owned.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "status/tStatus2.h"

class tAnalogTriggerSourceAdaptor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tAnalogTriggerSourceAdaptor, tObject)

  static constexpr const char* kSource = "tAnalogTriggerSourceAdaptor";
  // The two trigger sources; the array's other elements are not theirs.
  static constexpr uint8_t kSourceCount = 2;

  tAnalogTriggerSourceAdaptor(tBrdServices* brdServices, uint8_t index) : _brdServices(brdServices), _index(index) {}
  ~tAnalogTriggerSourceAdaptor() override = default;
  tAnalogTriggerSourceAdaptor(const tAnalogTriggerSourceAdaptor&) = delete;
  tAnalogTriggerSourceAdaptor& operator=(const tAnalogTriggerSourceAdaptor&) = delete;

  // Nothing on a status that holds an error. The soft copy takes the value
  // (dirty when it changed), the element is written when dirty, and the
  // read-back register is read every time. No map: kErrMissingObject; an index
  // beyond the two sources: kErrIndexOutOfRange; nothing touched then.
  void setSource(uint16_t value, tStatus2& status);

  uint8_t index() const { return _index; }
  tBrdServices* brdServices() const { return _brdServices; }

 private:
  tBrdServices* _brdServices;
  uint8_t _index;
};
