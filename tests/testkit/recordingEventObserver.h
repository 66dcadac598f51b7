// A Braid event observer that records every event it was handed, in order:
// the class, object and event, the value, the payload's bytes and the code
// of the status it came with. A test that wants the payload read as the
// device laid it out sets a reader: it runs inside the call, on the
// transport's status, and what it says is kept with the event.
//
// Events arrive in the transport's receiving thread: the record is kept
// under a lock, and every reader returns a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "braidtransport/transport.h"
#include "status/tStatus2.h"

namespace nTestFakes {

class tRecordingEventObserver final : public nVQBXL100::iEventObserver {
 public:
  struct tEvent {
    uint16_t classId;
    uint16_t objectId;
    uint16_t eventId;
    int32_t value;
    std::vector<uint8_t> payload;
    int32_t statusCode;  // as the transport handed it in
    std::string read;    // what the reader said ("" without one)
  };
  using tReader = std::function<std::string(const tEvent& event, const uint8_t* payload, const uint8_t* payloadEnd,
                                            tStatus2& status)>;

  void setReader(tReader reader) {
    std::lock_guard<std::mutex> hold(_lock);
    _reader = std::move(reader);
  }

  // Returns 1, as every observer does.
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value, const uint8_t* payload,
                         const uint8_t* payloadEnd, tStatus2& status) override {
    tEvent event{classId, objectId, eventId, value, {}, status.getCode(), {}};
    if (payload != nullptr && payloadEnd > payload) event.payload.assign(payload, payloadEnd);
    tReader reader;
    {
      std::lock_guard<std::mutex> hold(_lock);
      reader = _reader;
    }
    if (reader) event.read = reader(event, payload, payloadEnd, status);
    std::lock_guard<std::mutex> hold(_lock);
    _events.push_back(std::move(event));
    return 1;
  }

  std::vector<tEvent> events() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _events;
  }
  size_t count() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _events.size();
  }
  // What the reader said of each event, in order.
  std::vector<std::string> reads() const {
    std::vector<std::string> out;
    for (const tEvent& event : events()) out.push_back(event.read);
    return out;
  }

 private:
  mutable std::mutex _lock;
  tReader _reader;
  std::vector<tEvent> _events;
};

}  // namespace nTestFakes
