/*
 * Builds the exception for a failed SQLite call, taking its framework result and message from the
 * code and expression, with no connection needed.
 */
#include "product_connector_facade/reporting/sqlite_error_exception.h"

#include <sqlite3.h>

#include <boost/format.hpp>

namespace sqlite_helpers {

namespace {

std::string SqliteMessage(int sqliteCode, const char* expression) {
  const char* text = sqlite3_errstr(sqliteCode);
  // Code 11 gives "Sqlite error: 0x0000000b." first; a null expression prints as ''.
  return (boost::format("Sqlite error: 0x%08x. %s. Expression: '%s'") % static_cast<std::uint32_t>(sqliteCode) %
          (text ? text : "") % (expression ? expression : ""))
      .str();
}

}  // namespace

SqliteErrorException::SqliteErrorException(const char* file, std::uint32_t line, int sqliteCode, const char* expression)
    : ExceptionBase(file, line, SqliteResult(sqliteCode), SqliteMessage(sqliteCode, expression)),
      m_sqliteCode(sqliteCode) {}

}  // namespace sqlite_helpers
