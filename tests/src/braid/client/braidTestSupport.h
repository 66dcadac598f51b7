// Shared pieces of the Braid tests: hex bytes, a status that already holds
// an error, and a recording transport that logs every call the module makes
// on it with the status it was handed, keeps the request bytes, and answers
// with a reply the test scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "braidtransport/transport.h"
#include "status/tStatus2.h"
#include "testkit/statusProbes.h"

namespace nBraidTest {

using tBytes = std::vector<uint8_t>;

// "05 20 00 00" -> bytes.
inline tBytes hex(const std::string& text) {
  tBytes bytes;
  std::istringstream in(text);
  std::string word;
  while (in >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

inline std::string hexOf(const uint8_t* p, size_t n) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", p[i]);
    text += two;
  }
  return text;
}
inline std::string hexOf(const tBytes& bytes) { return hexOf(bytes.data(), bytes.size()); }

using nTestStatus::fail;
using nTestStatus::fileOf;

// A pending request with scripted reply bytes (the whole reply, transport
// header included).
class tScriptedPending final : public nVQBXL100::iPendingRequest {
 public:
  explicit tScriptedPending(tBytes reply, std::vector<std::string>* log = nullptr)
      : bytes(std::move(reply)), _log(log) {}
  void wait(uint32_t timeout, tStatus2& status) override {
    if (_log != nullptr) _log->push_back("wait " + std::to_string(timeout) + " @" + std::to_string(status.getCode()));
    if (waitCode != 0 && !status.isFatal()) status.setCode(waitCode, "vqbxlk", "scripted", 1);
  }
  void reply(const uint8_t** start, const uint8_t** end) override {
    if (_log != nullptr) _log->push_back("reply");
    *start = bytes.empty() ? nullptr : bytes.data();
    *end = bytes.empty() ? nullptr : bytes.data() + bytes.size();
  }
  void updateProgress(tStatus2&) override {
    if (_log != nullptr) _log->push_back("progress");
  }
  uint32_t isBusy() override { return busy != nullptr && *busy ? 1 : 0; }
  void rearm(tStatus2&) override {
    if (_log != nullptr) _log->push_back("rearm");
  }
  tBytes bytes;
  int32_t waitCode = 0;
  const bool* busy = nullptr;

 private:
  std::vector<std::string>* _log;
};

// A reply: the six transport bytes, then what the test gives (status block
// and results).
inline tBytes reply(const std::string& fromByte6) {
  tBytes bytes{0, 0, 0, 0, 0, 0};
  tBytes rest = hex(fromByte6);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// Logs "enqueue @code", "send @code", "wait ...", "reply", "complete @code",
// "abort B @code" in call order; keeps each request's bytes (from offset 2
// to the end of the message) as sent.
class tRecordingTransport final : public nVQBXL100::iMessageDispatcher {
 public:
  void enqueue(nVQBXL100::tRequestTransfer& transfer, tStatus2& status) override {
    log.push_back("enqueue @" + std::to_string(status.getCode()));
    if (status.isFatal()) return;
    if (failEnqueueWith != 0) {
      status.setCode(failEnqueueWith, "vqbxlk", "recording", 1);
      return;
    }
    nVQBXL100::tMessage* message = transfer.getMessage();
    if (message != nullptr) {
      requests.emplace_back(message->start(), message->end());
      sealed.push_back(message->isSealed());
      btids.push_back(transfer.getContext().getBTID());
      timeouts.push_back(transfer.getContext().getTimeout());
    }
    if (!noPendingRequest) {
      // A request still enqueued keeps its pending request.
      if (_pending) _earlier.push_back(std::move(_pending));
      _pending = std::make_unique<tScriptedPending>(nextReply, &log);
      _pending->waitCode = waitCode;
      _pending->busy = &busy;
      transfer.getContext().setPendingRequest(_pending.get());
    }
  }
  void send(nVQBXL100::tRequestTransfer&, tStatus2& status) override {
    log.push_back("send @" + std::to_string(status.getCode()));
  }
  void complete(nVQBXL100::tRequestTransfer& transfer, tStatus2& status) override {
    log.push_back("complete @" + std::to_string(status.getCode()));
    transfer.getContext().setPendingRequest(nullptr);
    _pending.reset();
    if (completeWith != 0) status.setCode(completeWith, "vqbxlk", "recording", 2);
  }
  void abort(uint8_t btid, tStatus2& status, uint32_t flags) override {
    log.push_back("abort " + std::to_string(btid) + " flags " + std::to_string(flags) + " @" +
                  std::to_string(status.getCode()));
  }

  // The request bytes with the transport's two bytes cut off.
  tBytes request(size_t i = 0) const {
    const tBytes& r = requests.at(i);
    return tBytes(r.begin() + 2, r.end());
  }

  std::vector<std::string> log;
  std::vector<tBytes> requests;
  std::vector<bool> sealed;
  std::vector<uint8_t> btids;
  std::vector<uint32_t> timeouts;
  tBytes nextReply = reply("00 02");
  bool noPendingRequest = false;
  int32_t failEnqueueWith = 0;
  int32_t completeWith = 0;
  int32_t waitCode = 0;
  bool busy = false;  // what every pending request answers to a busy query

 private:
  std::unique_ptr<tScriptedPending> _pending;
  std::vector<std::unique_ptr<tScriptedPending>> _earlier;
};

}  // namespace nBraidTest
