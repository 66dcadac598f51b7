// The version argument of `vqtess version-check` over arbitrary text. A text
// it takes must format to a text it takes again with the same value
// (parse -> format -> parse), and the formatted text is always short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tSSVersion version(0xA5A5A5A5u);
  if (!nVqtess::parseVersion(text, version)) {
    if (version.getValue() != 0xA5A5A5A5u) std::abort();  // a refusal leaves the version as it was
    return 0;
  }
  if (size > nVqtess::kMaxVersionText) std::abort();
  const std::string formatted = nVqtess::formatVersion(version);
  if (formatted.empty() || formatted.size() >= tSSVersion::kTextSize) std::abort();
  tSSVersion back;
  if (!nVqtess::parseVersion(formatted, back) || !(back == version)) std::abort();
  if (nVqtess::formatVersion(back) != formatted) std::abort();
  return 0;
}
