// An object writer that logs each value with the operation it came through,
// and an object reader that hands logged values back, insisting that each is
// read through the operation that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/serialization.h"

struct tLoggedValue {
  std::string kind;  // "i32", "u32", "u64", ...
  uint64_t value;
  bool operator==(const tLoggedValue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const tLoggedValue& v) {
  return out << v.kind << ":" << v.value;
}

class tRecordingValues final : public iValueWriter, public iValueReader {
 public:
  std::vector<tLoggedValue> log;
  size_t readAt = 0;
  // The read at this index (0-based) raises this code and yields nothing.
  size_t failReadAt = SIZE_MAX;
  int32_t failReadWith = -50150;
  // What the failing read leaves in its value (a reader's garbage).
  uint64_t valueOnFailure = 0;
  // Writes and reads that arrived while the status held an error.
  uint32_t callsOnError = 0;

  void write(uint8_t v, int32_t& s) override { put("u8", v, s); }
  void write(int8_t v, int32_t& s) override { put("i8", static_cast<uint64_t>(v), s); }
  void write(uint16_t v, int32_t& s) override { put("u16", v, s); }
  void write(int16_t v, int32_t& s) override { put("i16", static_cast<uint64_t>(v), s); }
  void write(uint32_t v, int32_t& s) override { put("u32", v, s); }
  void write(int32_t v, int32_t& s) override { put("i32", static_cast<uint32_t>(v), s); }
  void write(uint64_t v, int32_t& s) override { put("u64", v, s); }
  void write(int64_t v, int32_t& s) override { put("i64", static_cast<uint64_t>(v), s); }
  void write(const char*, size_t, int32_t& s) override { put("narrow", 0, s); }
  void write(const char16_t*, size_t, int32_t& s) override { put("wide", 0, s); }

  void read(uint8_t& v, int32_t& s) override { v = static_cast<uint8_t>(take("u8", s)); }
  void read(int8_t& v, int32_t& s) override { v = static_cast<int8_t>(take("i8", s)); }
  void read(uint16_t& v, int32_t& s) override { v = static_cast<uint16_t>(take("u16", s)); }
  void read(int16_t& v, int32_t& s) override { v = static_cast<int16_t>(take("i16", s)); }
  void read(uint32_t& v, int32_t& s) override { v = static_cast<uint32_t>(take("u32", s)); }
  void read(int32_t& v, int32_t& s) override { v = static_cast<int32_t>(static_cast<uint32_t>(take("i32", s))); }
  void read(uint64_t& v, int32_t& s) override { v = take("u64", s); }
  void read(int64_t& v, int32_t& s) override { v = static_cast<int64_t>(take("i64", s)); }
  void read(tFrameworkNarrowString&, int32_t& s) override { take("narrow", s); }
  void read(tFrameworkWideString&, int32_t& s) override { take("wide", s); }

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const tLoggedValue& v : log) out.push_back(v.kind);
    return out;
  }

 private:
  // Like the broker's writer: nothing once the status holds an error.
  void put(const char* kind, uint64_t value, int32_t& status) {
    if (status < 0) {
      ++callsOnError;
      return;
    }
    log.push_back({kind, value});
  }
  uint64_t take(const char* kind, int32_t& status) {
    if (status < 0) {
      ++callsOnError;
      return 0;
    }
    if (readAt == failReadAt) {
      ++readAt;
      status = failReadWith;
      return valueOnFailure;
    }
    if (readAt >= log.size() || log[readAt].kind != kind) {
      status = -88888;  // read through another operation than the write, or past the end
      return 0;
    }
    return log[readAt++].value;
  }
};
