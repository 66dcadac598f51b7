// The simulated board's analog objects: the non-scanning AI front end
// (tAINonScanningFrontEnd, class 1303, object 0), the scanning AI front end
// (tAIScanningFrontEnd, class 1298, object 0) and the AO DACs (tAO_DAC,
// class 1312, one object per channel; method 9 on object 0). Payloads are
// decoded strictly; an array longer than the board's largest request
// payload is refused with kSimPayloadTooLarge, so a host that chunks wrongly
// shows.
//
// What a test controls: the largest payload (maxPayload, 0: no limit), the
// board's status for a method (statusFor), and whether the scanning front
// end's present token differs from the one its last flush answered (as a
// device that lost its configuration).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace nSim {

inline constexpr uint16_t kSimAIScanningFrontEndClass = 1298;
inline constexpr uint16_t kSimAINonScanningFrontEndClass = 1303;
inline constexpr uint16_t kSimAO_DACClass = 1312;
inline constexpr int32_t kSimPayloadTooLarge = -225305;

struct tSimNonScanningFrontEnd {
  uint32_t tableStarts = 0;
  std::vector<std::vector<uint16_t>> chunks;  // every method-9 chunk, as it came
  std::vector<uint16_t> table;                // the entries since the last table start
  std::vector<uint8_t> selectors;             // every selector, in order
  std::vector<uint8_t> modes;                 // every mode flag, in order
};

struct tSimScanningFrontEnd {
  std::vector<uint8_t> extraFlags;
  std::vector<std::array<uint8_t, 9>> entries;
  std::vector<std::vector<uint16_t>> chunks;  // every method-10 chunk
  std::vector<uint16_t> words;                // the words since the last scan-list start
  uint32_t listStarts = 0;
  // Method 12 answers a new token per flush; method 13 the last one, or
  // another when presentTokenDiffers is set.
  uint32_t token = 0x5000;
  uint32_t flushes = 0;
  uint32_t presentQueries = 0;
  bool presentTokenDiffers = false;
};

struct tSimDAC {
  uint32_t configurations = 0;
  std::array<uint8_t, 6> configuration{};
  uint32_t disables = 0;
  std::vector<uint8_t> flags;
  bool enabled = false;
  uint32_t lastValue = 0;
  uint32_t values = 0;  // how many values reached it through method 9
};

struct tSimAnalogState {
  tSimNonScanningFrontEnd nonScanning;
  tSimScanningFrontEnd scanning;
  std::map<uint16_t, tSimDAC> dacs;  // by channel
  // Every method-9 request: its values and ids, in order.
  std::vector<std::pair<std::vector<uint32_t>, std::vector<uint16_t>>> sampleSets;
  uint32_t maxPayload = 0;
  std::map<std::pair<uint16_t, uint8_t>, int32_t> methodStatus;

  void statusFor(uint16_t classId, uint8_t methodId, int32_t status) { methodStatus[{classId, methodId}] = status; }
};

}  // namespace nSim
