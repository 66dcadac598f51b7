// Status module stand-in: what a module attaches to a code beyond its place,
// as numbered report items (the device a digital refusal concerns, the
// terminal a reservation could not take). A description lives on the stack
// of the code that raises the status; raising copies its text into the
// status's details, so the description may go right after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/tGUID.h"

class tStatus2;

// A value that can stand as a report item.
class iStatus2Reportable {
 public:
  virtual ~iStatus2Reportable() = default;
  // The value as text, cut to the buffer and terminated; the number of
  // characters written.
  virtual size_t format(char* buffer, size_t length) const = 0;
};

// A GUID as a report item: {00C0FFEE-0000-0000-0000-000000000001}, the four
// words in order, the second and third split into halves.
class tGUIDReportable final : public iStatus2Reportable {
 public:
  explicit tGUIDReportable(const tGUID& guid) : _guid(guid) {}
  const tGUID& guid() const { return _guid; }
  size_t format(char* buffer, size_t length) const override;

  // The text's length without its terminator.
  static constexpr size_t kTextLength = 38;

 private:
  tGUID _guid;
};

class tStatus2Description {
 public:
  static constexpr uint32_t kMaxReportItems = 4;
  static constexpr size_t kItemLength = 64;

  tStatus2Description() = default;
  virtual ~tStatus2Description() = default;
  tStatus2Description(const tStatus2Description&) = default;
  tStatus2Description& operator=(const tStatus2Description&) = default;

  // Items are numbered 1 to kMaxReportItems; an item replaces the one of its
  // number. Another number takes nothing and gives kErrIndexOutOfRange into the
  // status (by the merge rule); nothing on a status that holds an error.
  void addReportItem(uint32_t item, const iStatus2Reportable& value, tStatus2& status);
  bool hasReportItem(uint32_t item) const;
  // The item's text, "" when it has none.
  const char* reportItem(uint32_t item) const;

  // "1={...}; 2=PFI3", items in number order, cut to the buffer and
  // terminated; the number of characters written.
  size_t format(char* buffer, size_t length) const;

 private:
  char _items[kMaxReportItems][kItemLength] = {};
  bool _present[kMaxReportItems] = {};
};
