/*
 * Turns wide-string writes and both kinds of string read into an error status, touching neither
 * the stream nor the string argument.
 */
#include "supervisors/tBrokerValueStreams.h"

#include "support/status.h"

namespace nVQTESSL100 {

void tBrokerValueWriter::write(const char16_t*, size_t, int32_t& s) {
  setStatus(tStatusRef::of(s), kErrUnsupported, _source, __LINE__);
}

void tBrokerValueReader::read(tFrameworkNarrowString&, int32_t& s) {
  setStatus(tStatusRef::of(s), kErrUnsupported, _source, __LINE__);
}

void tBrokerValueReader::read(tFrameworkWideString&, int32_t& s) {
  setStatus(tStatusRef::of(s), kErrUnsupported, _source, __LINE__);
}

}  // namespace nVQTESSL100
