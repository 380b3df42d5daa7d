#pragma once
// SQLite failures as framework exceptions: result 0xA0820000 | the SQLite result code.
#include <cstdint>

#include "yzo/exception.h"

namespace sqlite_helpers {

constexpr yzo::result_t kSqliteResultBase = 0xA0820000;
constexpr yzo::result_t SqliteResult(int sqliteCode) noexcept {
  return kSqliteResultBase | static_cast<yzo::result_t>(sqliteCode);
}

class SqliteErrorException : public yzo::ExceptionBase<SqliteErrorException, yzo::ResultCodeException> {
 public:
  // The message: "Sqlite error: 0x%08x. <sqlite3_errstr of the code>. Expression: '<expression>'";
  // throwers append more with <<.
  SqliteErrorException(const char* file, std::uint32_t line, int sqliteCode, const char* expression);
  const char* what() const noexcept override { return "SqliteErrorException"; }
  int GetSqliteCode() const noexcept { return m_sqliteCode; }

 private:
  int m_sqliteCode;
};

}  // namespace sqlite_helpers
