// Reading a file the host was handed: outside input, so never more than a
// cap. A file that is larger, or never ends (/dev/zero, a pipe that keeps
// writing), is refused as soon as the cap is passed, without reading on.
#pragma once

#include <cstddef>
#include <string>

#include "hostError.h"

namespace nVqtess {

// The whole file into `text` when it holds at most `cap` bytes. Otherwise
// false and the error: kErrValueTooLarge when it is larger, kErrSystemError
// when it cannot be opened or read. `what` names the file's role in the message
// ("board list").
bool readBounded(const std::string& path, size_t cap, const char* what, std::string& text, tHostError& error);

}  // namespace nVqtess
