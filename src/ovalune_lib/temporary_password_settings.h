#pragma once
// product::facade::TemporaryPasswordSettings: whether a session has a temporary password, until
// when, and which protected operations it opens, from the host's password storage and reader.
#include <string>

#include "contracts/temporary_password.h"
#include "yzo/object.h"

namespace product::facade {

class TemporaryPasswordSettings : public yzo::object::Ifaces<tovzel_common::ITemporaryPasswordSettings> {
 public:
  // Takes the password-data reader, the storage and the tracer, in that order.
  explicit TemporaryPasswordSettings(yzo::IServiceLocator* locator);

  yzo::result_t GetSettings(std::uint64_t sessionId, tovzel_common::TemporaryPasswordInfo& info) override;

 private:
  yzo::intrusive_ptr<tovzel_common::IPasswordDataReader> m_reader;
  yzo::intrusive_ptr<tovzel_common::ITemporaryPasswordStorage> m_storage;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

}  // namespace product::facade

// The member's name for a declared value, otherwise FlagsToString's text.
std::string ToString(const enAskPasswordMode& value);
// The names of the members whose bits are all set, in declaration order, joined by "|" (eNoMask
// always among them).
std::string FlagsToString(const enAskPasswordMode& value);
