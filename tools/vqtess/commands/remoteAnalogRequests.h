// The requests a USB board's remote analog pieces sent to the simulated
// device, one decoded line each: the front ends' tables, words and tokens
// and the AO channels' configurations and sample sets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nVqtess {

namespace nRemoteAnalogRequests {

inline uint32_t be(const std::vector<uint8_t>& r, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes && at + i < r.size(); ++i) v = v << 8 | r[at + i];
  return v;
}
inline std::string hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}
// The elements of the array at `at` (its length counts itself, a u32
// array has two zero bytes first).
inline std::vector<uint32_t> array(const std::vector<uint8_t>& r, size_t& at, size_t width) {
  if (width == 4) at += 2;
  const size_t length = be(r, at, 2);
  at += 2;
  std::vector<uint32_t> values;
  for (size_t i = 0; length >= 2 && i < (length - 2) / width && at + width <= r.size(); ++i, at += width)
    values.push_back(be(r, at, width));
  return values;
}

}  // namespace nRemoteAnalogRequests

// One request with its reply, as the analog class it went to takes it;
// empty for a request to any other class.
inline std::string describeAnalogRequest(const nSim::tSimExchange& e) {
  using namespace nRemoteAnalogRequests;
  const std::vector<uint8_t>& r = e.request;
  if (r.size() < 8) return "";
  const uint32_t classId = be(r, 4, 2), object = be(r, 6, 2), method = r[3];
  std::string line;
  size_t at = 8;
  if (classId == 1303) {
    line = "tAINonScanningFrontEnd ";
    if (method == 8) line += "table start";
    if (method == 9) {
      line += "entries:";
      for (uint32_t entry : array(r, at, 2))
        line += " ch " + std::to_string(entry >> 8) + " code " + std::to_string(entry & 0xFF) + ";";
    }
    if (method == 10) line += "selector " + std::to_string(be(r, 8, 1));
    if (method == 11) line += "mode " + std::to_string(be(r, 8, 1));
  } else if (classId == 1298) {
    line = "tAIScanningFrontEnd ";
    if (method == 8) line += "extra flag " + std::to_string(be(r, 8, 1));
    if (method == 9) {
      line += "scan-list entry:";
      for (size_t i = 0; i < 9; ++i) line += " " + std::to_string(be(r, 8 + i, 1));
    }
    if (method == 10) {
      line += "words:";
      for (uint32_t w : array(r, at, 2)) line += " " + hex(w, 4);
    }
    if (method == 11) line += "scan-list start";
    const std::vector<uint8_t>& a = e.reply;
    if ((method == 12 || method == 13) && a.size() >= 12)
      line += std::string(method == 12 ? "token after flush " : "present token ") + hex(be(a, a.size() - 4, 4), 8);
  } else if (classId == 1312) {
    line = "tAO_DAC ";
    if (method == 8) {
      line += "channel " + std::to_string(object) + " configured:";
      for (size_t i = 0; i < 6; ++i) line += " " + hex(be(r, 8 + i, 1), 2);
    }
    if (method == 9) {
      const std::vector<uint32_t> values = array(r, at, 4);
      const std::vector<uint32_t> ids = array(r, at, 2);
      line += "sample set:";
      for (size_t i = 0; i < values.size() && i < ids.size(); ++i)
        line += " ch " + std::to_string(ids[i]) + " = " + hex(values[i], 4) + ";";
    }
    if (method == 10) line += "channel " + std::to_string(object) + " disabled";
    if (method == 11) line += "channel " + std::to_string(object) + " flag " + std::to_string(be(r, 8, 1));
  } else {
    return "";
  }
  return line;
}

// Every analog request the device got, numbered, and how many went.
inline size_t printAnalogRequests(const nSim::tSimBraidBoard& device) {
  size_t count = 0;
  for (const nSim::tSimExchange& e : device.exchanges()) {
    const std::string line = describeAnalogRequest(e);
    if (!line.empty()) std::printf("  request %zu: %s\n", ++count, line.c_str());
  }
  if (count == 0) std::printf("  no request sent\n");
  return count;
}

}  // namespace nVqtess
