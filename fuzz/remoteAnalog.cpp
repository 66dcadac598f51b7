// The replies the remote analog pieces read come from the device: the
// scanning front end's two configuration tokens and the status blocks of
// every front-end and AO request. Over an arbitrary channel list, request
// payload and sequence of replies, this runs the scanning front end's
// commit, check and settle, a table front end's commit and uncommit, and an
// AO channel's commit and one collected write, through the real transport
// against a device whose every reply is the input's.
//
// What must hold: no request carries an array longer than the payload
// allows, and no chunk is empty; a commit that failed leaves the front end
// neither programmed nor committed; every transfer id comes back. Nothing
// may read or write outside a buffer, hang, or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "braid/ai/tBraidQTM3AINonScanningFrontEndPrimitive.h"
#include "braid/ai/tBraidQTM3AIScanningFrontEndPrimitive.h"
#include "braid/ao/tBraidQTM3AO_DACPrimitive.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "support/status.h"

using namespace nVQBXL100;
using namespace nVQTESSP100;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

// Replies are taken from the input in turn: a length byte (0..63), then
// that many bytes, which follow the echoed first two bytes of the request.
// When the input is spent every request is answered with success.
class tFuzzDevice final : public nFuzzBraid::tBraidOnlyPeer {
 public:
  tFuzzDevice(const uint8_t* p, const uint8_t* end, uint32_t maxPayload) : _p(p), _end(end), _max(maxPayload) {}

  void attachSink(iBoardPeerSink* sink) override { _sink = sink; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    if (length < 8) broken();
    checkRequest(bytes, length);
    if (bytes[2] == 0) return 0;
    std::vector<uint8_t> frame{bytes[0], bytes[1]};
    if (_p < _end) {
      const size_t n = *_p++ & 63u;
      const size_t take = n < static_cast<size_t>(_end - _p) ? n : static_cast<size_t>(_end - _p);
      frame.insert(frame.end(), _p, _p + take);
      _p += take;
    } else {
      frame.insert(frame.end(), {0, 0, 0, 0, 0, 2});
      if (bytes[3] == 12 || bytes[3] == 13) frame.insert(frame.end(), {0, 0, 0x12, 0x34});
    }
    if (_sink != nullptr) _sink->onBoardFrame(frame.data(), frame.size());
    return 0;
  }

 private:
  // A chunk of entries or words (class 1303 method 9, class 1298 method
  // 10): never empty, never beyond the payload.
  void checkRequest(const uint8_t* bytes, size_t length) {
    const uint16_t classId = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    const bool chunk = (classId == 1303 && bytes[3] == 9) || (classId == 1298 && bytes[3] == 10);
    if (!chunk) return;
    if (length < 10) broken();
    const uint32_t blockLength = static_cast<uint32_t>(bytes[8] << 8 | bytes[9]);
    if (blockLength <= 2 || blockLength > _max) broken();
  }

  const uint8_t* _p;
  const uint8_t* _end;
  uint32_t _max;
  iBoardPeerSink* _sink = nullptr;
};

void run(const uint8_t* data, size_t size) {
  // Header: payload size, channel count, extra-flag word, two input bytes.
  const uint32_t maxPayload = data[0];
  const uint32_t channels = 1 + data[1] % 12;
  const tPhysicalValueRange ten = {{-10, 0, 1}, {10, 0, 1}};
  const tAIRangeEntry entries[] = {{&ten, 3, 0, {}}, {}};
  const tAIRangeHolder ranges{0, entries};
  tAIFrontEndCaps frontEnd{};
  frontEnd.ranges = &ranges;
  frontEnd.words[0] = 1;
  frontEnd.words[6] = data[2] & 1u;
  frontEnd.words[7] = 16;
  const tAISubsystemCaps subsystem{nullptr, &frontEnd};
  const tAICaps ai{1, &subsystem, nullptr};
  const tAOCaps ao{4, 0, data[3], static_cast<uint32_t>(data[4] % 6), nullptr};
  tBusDescriptor bus{};
  bus.kind = kBusKindUSB;
  tProductCapsRecord caps{};
  caps.familyTag = fourCharacterCode("qrtz");
  caps.aiCaps = &ai;
  caps.aoCaps = &ao;
  caps.bus = &bus;

  tFuzzDevice device(data + 5, data + size, maxPayload);
  tStatus2 status;
  tBraidTransport* transport = tBraidTransport::create(device, {}, status);
  iBTIDPool* pool = tBTIDPoolFactory::create(status);
  const uint8_t ids[] = {1, 2, 3};
  pool->initialize(ids, 3, -88710, status);
  if (failed(status)) broken();
  iMessageDispatcher* messages = &transport->messageDispatcher();

  tAIChannelList list;
  for (uint32_t c = 0; c < channels; ++c) {
    tAIChannelRecord record;
    record.physicalChannel = c;
    record.firstInput = static_cast<int32_t>(c);
    record.secondInput = (data[1] & 0x80) != 0 ? 257 : static_cast<int32_t>(c + 8);
    record.field9 = c == 0 ? data[2] >> 1 : 0;
    list.append(record);
  }
  {
    tStatus2 s;
    tBraidQTM3AIScanningFrontEndPrimitive scanning(&frontEnd, messages, pool, maxPayload, s);
    scanning.setChannelList(list, s);
    scanning.commit(s);
    // A commit that failed left nothing programmed and nothing committed.
    if (failed(s) && (scanning.programmed() || scanning.state() == 2)) broken();
    tStatus2 check;
    scanning.onControl4101(check);
    tStatus2 settle;
    scanning.onControl4100(settle);
  }
  {
    tStatus2 s;
    tBraidQTM3AINonScanningFrontEndPrimitive table(&caps, messages, pool, maxPayload, s);
    table.setChannelList(list, s);
    table.commit(s);
    table.onControl4100(s);
    tStatus2 undo;
    table.uncommit(undo);
  }
  {
    tStatus2 s;
    tBraidQTM3AO_DACPrimitive dac(messages, pool, &caps, data[2] & 3u, s);
    dac.commit(s);
    tVector<uint32_t> values;
    tVector<uint16_t> objectIds;
    const uint8_t sample[4] = {data[3], data[4], 0, 0};
    dac.collect(sample, values, objectIds, s);
    dac.send(values, objectIds, s);
  }
  if (pool->freeCount() != 3) broken();
  tBTIDPoolFactory::destroy(pool);
  tBraidTransport::destroy(transport);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // a reply that never comes ends at once
  run(data, size);
  if (nPlatformHarness::tAllocationFaults::liveTotal() < 0) std::abort();
  return 0;
}
