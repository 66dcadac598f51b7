// dio on a USB board, over the simulated device's digital objects.
#include "dioUsb.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "braid/client/braidClasses.h"
#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simDigitalClasses.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

using nVQTESSP100::iChangeSampleReader;
using nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive;
using nVQTESSP100::tBraidQTM3DIOSubsystem;
using nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive;

// Runs one digital I/O request against a simulated USB board and prints the traffic it causes.
// runUsbDio builds the rig (simulated device, transport, id pool), then the digital subsystem over
// it, and only then attaches the observer that prints each exchange. The operation then selects
// runPort, runWatchdog or runChanges. Within these, one status is passed through a run of calls
// and tested after the last, and a failure returns as a tHostError rather than being printed.
constexpr const char* kSource = "dioUsb";
// What the simulated world drives on the lines the board does not.
constexpr uint32_t kPort0Outside = 0xA5A5A5A5u;
constexpr uint32_t kPfiOutside = 0x5AA5u;
// The simulated device's largest reply payload.
constexpr uint32_t kMaxReplyPayload = 64;
// Has to match the four bytes tCachedReader fills and the four that runChanges puts back together
// for printing.
constexpr uint32_t kSampleBytes = 4;

// Covers the half-open range from..to, cut off at the end of the data, so a range that starts past
// the end gives an empty string. Bytes 08 0A FF with from 1 and to 3 give "0A FF". The
// four-character buffer is just enough for a space, two digits and the terminator.
std::string hexBytes(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string text;
  char two[4];
  for (size_t i = from; i < to && i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i == from ? "%02X" : " %02X", bytes[i]);
    text += two;
  }
  return text;
}

// An id that is not in the class table still prints, as "class" and its decimal number.
std::string className(uint16_t classId) {
  const tBraidClassEntry* entry = findBraidClass(classId);
  return entry != nullptr ? entry->name : "class " + std::to_string(classId);
}

// High byte first: 01 2C reads as 300. There is no bounds check, so callers must first know that
// at + 1 lies inside the vector.
uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// One line per request and per event, as the device saw them.
void printExchange(const nSim::tSimExchange& e, FILE* out) {
  const std::vector<uint8_t>& r = e.request;
  // The header takes eight bytes, so the size test also covers the be16 reads at 4 and 6. The low
  // two bits of byte 1 count padding at the end, which is left out of the print: a 12-byte request
  // with a pad of 3 shows only byte 8.
  if (r.size() >= 8) {
    const size_t pad = r[1] & 3u;
    const std::string payload = hexBytes(r, 8, r.size() - pad);
    std::fprintf(out, "  request        %s.%u @%u%s%s\n", className(be16(r, 4)).c_str(), r[3], be16(r, 6),
                 payload.empty() ? "" : ": ", payload.c_str());
    return;
  }
  const std::vector<uint8_t>& f = e.reply;
  // An event is a reply with no request before it. A reply that answers a request is not printed.
  if (r.empty() && f.size() >= 16) {
    std::fprintf(out, "  event          %s.%u @%u\n", className(be16(f, 6)).c_str(), be16(f, 10), be16(f, 8));
  }
}

// The framework's digital reader: the sample from the two cached lines,
// port 0's low bytes first.
class tCachedReader final : public iChangeSampleReader {
 public:
  explicit tCachedReader(const tBraidQTM3DIOSubsystem& dio) : _dio(dio) {}
  uint32_t read(uint32_t, void* destination, uint32_t bytes, uint32_t, tStatus2& status) override {
    if (failed(status)) return 0;
    const uint32_t port0 = _dio.getCachedPort0()->cachedValue();
    auto* out = static_cast<uint8_t*>(destination);
    // Low byte first and at most four bytes: 0xA5A55A01 is stored as 01 5A A5 A5. The cached port
    // is used without a null test, which holds because runChanges returns early when there is
    // none.
    for (uint32_t k = 0; k < bytes && k < 4; ++k) out[k] = static_cast<uint8_t>(port0 >> (8 * k));
    return bytes;
  }

 private:
  const tBraidQTM3DIOSubsystem& _dio;
};

// The simulated device, the transport and a pool of ids over it.
struct tUsbRig {
  tUsbRig() {
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (pool != nullptr) pool->initialize(ids, 4, kErrBraidNoTransferId, status);
    device.port(0).pins = kPort0Outside;
    device.port(1).pins = kPfiOutside;
  }
  // The observer goes first, so nothing sent during teardown is printed. The null tests cover a
  // rig whose constructor got only part of the way.
  ~tUsbRig() {
    board.setObserver(nullptr);
    if (pool != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
  }
  // The rig owns two raw pointers, and a copy would destroy both a second time.
  tUsbRig(const tUsbRig&) = delete;
  tUsbRig& operator=(const tUsbRig&) = delete;

  nSim::tSimBraidBoard board;
  // Built from a reference to board, so it must stay declared after it.
  nSim::tSimDigitalDevice device{board};
  tStatus2 status;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
};

tHostError failure(const tStatus2& status, const std::string& what) { return hostErrorOf(status, what); }

tHostError runPort(const tUsbDioRequest& q, tBraidQTM3DIOSubsystem& dio, FILE* out) {
  const nVQTESSP100::tImmedDigPortList& ports = dio.getImmedDigPorts();
  // The student device's one port is its PFI-class port.
  const size_t index = ports.size() == 1 ? 0 : q.port;
  // An index past the end and an empty slot in the list give the same error, which names the port
  // asked for.
  if (index >= ports.size() || ports[index] == nullptr) {
    return hostError(kErrIndexOutOfRange, kSource, __LINE__, "the board has no port " + std::to_string(q.port));
  }
  nVQHUQ100::iImmedDigPrim* port = ports[index];
  tStatus2 status;
  uint32_t value = 0;
  switch (q.operation) {
    case tUsbDioOperation::read:
      port->readLines(q.mask, &value, status);
      if (failed(status)) return failure(status, "the lines could not be read");
      std::fprintf(out, "  read           0x%08" PRIX32 " -> 0x%08" PRIX32 "\n", q.mask, value);
      break;
    case tUsbDioOperation::write:
      // The lines are made outputs before the value is written, and one test covers both calls.
      port->setLineKind(q.mask, nVQHUQ100::kLineKindOutput, status);
      port->writeLines(q.mask, q.value, status);
      if (failed(status)) return failure(status, "the lines could not be written");
      // Only the masked bits are shown: mask 0xF0 with value 0x3C prints 0x30.
      std::fprintf(out, "  write          0x%08" PRIX32 " := 0x%08" PRIX32 "\n", q.mask, q.value & q.mask);
      break;
    // Only direction arrives here, since runUsbDio sends the watchdog and change operations
    // elsewhere.
    default:
      port->setLineKind(q.mask, q.output ? nVQHUQ100::kLineKindOutput : nVQHUQ100::kLineKindInput, status);
      if (failed(status)) return failure(status, "the lines could not be switched");
      std::fprintf(out, "  direction      0x%08" PRIX32 " %s\n", q.mask, q.output ? "out" : "in");
      break;
  }
  return {};
}

tHostError runWatchdog(const tUsbDioRequest& q, tUsbRig& rig, tBraidQTM3DIOSubsystem& dio, FILE* out) {
  nVQKAZ000::iWatchdogPrim* watchdog = dio.getWatchdog();
  nVQKAZ000::iWatchdogInterruptHandler* handler = dio.getWatchdogInterruptHandler();
  if (watchdog == nullptr || handler == nullptr) {
    return hostError(kErrMissingObject, kSource, __LINE__, "the board has no digital watchdog");
  }
  tStatus2 status;
  if (q.operation == tUsbDioOperation::watchdog) {
    watchdog->setTimeout(q.timeout, status);
    watchdog->setTimerParameter(0, status);
    watchdog->arm(status);
    watchdog->setEnabled(1, status);
    watchdog->service(status);
    if (failed(status)) return failure(status, "the watchdog could not be armed");
    std::fprintf(out, "  watchdog       timeout %" PRIu32 ", armed, enabled, petted\n", q.timeout);
    return {};
  }
  // The event is subscribed before the device is made to expire, so that the handler is already
  // listening when it fires.
  handler->attach(status);
  handler->enable(status);
  if (failed(status)) return failure(status, "the watchdog's event could not be subscribed");
  rig.device.expire();
  // Sampled before rearm and again at the end, so the report shows the state on both sides of the
  // clearing.
  const uint32_t expired = handler->hasFired(status);
  const uint32_t refused = watchdog->setEnabled(0, status);
  std::fprintf(out, "  expired        %" PRIu32 " (a switch while expired answers %" PRIu32 ")\n", expired, refused);
  handler->rearm(status);
  handler->disable(status);
  handler->detach(status);
  if (failed(status)) return failure(status, "the watchdog's expiry could not be cleared");
  std::fprintf(out, "  cleared        expired %" PRIu32 "\n", handler->hasFired(status));
  return {};
}

tHostError runChanges(const tUsbDioRequest& q, tUsbRig& rig, tBraidQTM3DIOSubsystem& dio, FILE* out) {
  if (dio.getCachedPort0() == nullptr) {
    return hostError(kErrMissingObject, kSource, __LINE__, "the board has no change detection");
  }
  tStatus2 status;
  tBraidQTM3ChangeDetectionPrimitive changes(rig.transport, rig.transport, rig.pool, kMaxReplyPayload,
                                             dio.getCachedPort0(), dio.getCachedPFIPort(), status);
  tCachedReader reader(dio);
  changes.setSampleReader(&reader, status);
  nVQTESSP100::tChangeDetectionSettings settings;
  settings.port0Rising = q.rising;
  settings.port0Falling = q.falling;
  settings.sampleSize = kSampleBytes;
  settings.finite = 1;
  settings.sampleLimit = q.count;
  changes.setSettings(settings, status);
  changes.commit(status);
  changes.start(status);
  if (failed(status)) return failure(status, "change detection could not be started");
  // The device sees the watched lines toggle, once per sample.
  std::vector<std::pair<uint32_t, uint32_t>> samples;
  const uint32_t watched = q.rising | q.falling;
  // Even samples carry all watched lines and odd ones carry zero. Rising 0x3, falling 0x4 and
  // count 3 give 0x7, 0, 0x7. The second half of each pair stays 0.
  for (uint32_t k = 0; k < q.count; ++k) samples.emplace_back((k & 1) == 0 ? watched : 0, 0);
  rig.device.queueChanges(samples);
  // Widened before multiplying, because in 32 bits a count of 0x40000000 would wrap to a size of
  // zero.
  std::vector<uint8_t> buffer(size_t{kSampleBytes} * q.count);
  const uint32_t read = changes.read(q.count, 0xFFFFFFFFu, buffer.data(), nullptr, nullptr, status);
  // Stop and uncommit mirror start and commit in reverse, and are called before the status is
  // tested, so a failed read does not return ahead of them.
  changes.stop(status);
  changes.uncommit(status);
  if (failed(status)) return failure(status, "the changes could not be read");
  std::fprintf(out, "  changes        %" PRIu32 " read\n", read);
  // Bounded by the number actually read, not the number asked for.
  for (uint32_t k = 0; k < read; ++k) {
    // Rebuilds the value low byte first, the reverse of tCachedReader. The top byte is made
    // unsigned before its shift by 24, which could otherwise reach the sign bit of an int.
    const uint8_t* s = buffer.data() + size_t{kSampleBytes} * k;
    std::fprintf(out, "  sample %-7" PRIu32 " 0x%08" PRIX32 "\n", k,
                 static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16 | uint32_t{s[3]} << 24));
  }
  return {};
}

}  // namespace

tHostError runUsbDio(const tUsbDioRequest& q, FILE* out) {
  // Declared before the subsystem, so it is destroyed after it and the transport and pool outlive
  // their user.
  tUsbRig rig;
  if (failed(rig.status)) return failure(rig.status, "the simulated device could not be reached");
  std::fprintf(out, "dio: %s over its digital controller\n", q.board.c_str());
  tStatus2 status;
  tModulePtr<tBraidQTM3DIOSubsystem> dio(
      new tBraidQTM3DIOSubsystem(rig.transport, rig.transport, rig.pool, q.product, status));
  // A null pointer without a failed status becomes an out-of-memory status, so the single test
  // below catches both cases.
  if (!dio && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return failure(status, "the board's digital bundle could not be built");
  std::fprintf(out, "  bring-up       %zu port(s), %zu request(s)\n", dio->getImmedDigPorts().size(),
               rig.board.exchanges().size());
  // Attached after bring-up, whose requests are therefore only counted in the line above, not
  // listed.
  rig.board.setObserver([out](const nSim::tSimExchange& e) { printExchange(e, out); });
  tHostError result;
  switch (q.operation) {
    case tUsbDioOperation::watchdog:
    case tUsbDioOperation::expire:
      result = runWatchdog(q, rig, *dio, out);
      break;
    case tUsbDioOperation::changes:
      result = runChanges(q, rig, *dio, out);
      break;
    default:
      result = runPort(q, *dio, out);
      break;
  }
  // Detached before the subsystem is destroyed, so its teardown adds nothing to the report.
  rig.board.setObserver(nullptr);
  return result;
}

}  // namespace nVqtess
