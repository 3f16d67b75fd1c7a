// The ODBC calls behind the evader list. The wide API throughout, with bound parameters: the
// Unicode driver then takes Chinese plates and car parks as they are, and no plate is ever
// pasted into SQL text.
#include "evaders/evader_list.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "platform/common/utf8.h"
#include "platform/text_encoding.h"

namespace evaders {

namespace {

using WideText = std::basic_string<SQLWCHAR>;

// Decodes UTF-8 into UTF-16 code units. A byte the length function rejects (returns 0) becomes one
// U+FFFD and is skipped alone, so decoding always moves on. For example, the three bytes E7 B2 A4
// give 0x07, then 0x1F2, then 0x7CA4: one unit.
WideText Utf8ToWide(std::string_view utf8) {
  WideText out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = 0xFFFD;
    std::size_t length = lead < 0x80 ? 1 : platform::Utf8CharacterLength(utf8.data() + i, utf8.size() - i);
    if (length == 0) {
      length = 1;
    } else if (length == 1) {
      code = lead;
    } else {
      // Keeps the payload bits of the lead byte. The mask is 0x1F for a two-byte character, 0x0F
      // for three bytes and 0x07 for four.
      code = lead & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // A code point above the Basic Multilingual Plane needs a surrogate pair. For U+1F600, 0xF600
    // is left after the subtraction, which gives 0xD83D and then 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (code >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(code);
    }
  }
  return out;
}

// `length` counts units, so the text need not end in a terminator. A high surrogate followed by a
// low one joins into one code point. Any other surrogate becomes U+FFFD, so the output is always
// valid UTF-8.
std::string WideToUtf8(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    platform::AppendUtf8(out, code);
  }
  return out;
}

// Goes through UTF-8 because the platform converts GBK only to and from UTF-8.
WideText GbkToWide(std::string_view gbk) { return Utf8ToWide(platform::GbkToUtf8(gbk)); }

// SQL_SUCCESS_WITH_INFO counts as success, so a driver warning never fails a call.
bool Succeeded(SQLRETURN code) { return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic record of `handle`, sorted by what the booth does about it.
ServerResult Diagnose(SQLSMALLINT handleType, SQLHANDLE handle, ServerFailure fallback) {
  // Six units: the five-character SQLSTATE and its terminator.
  SQLWCHAR state[6] = {};
  SQLINTEGER nativeError = 0;
  SQLWCHAR text[1024] = {};
  SQLSMALLINT textLength = 0;
  ServerResult result;
  result.failure = fallback;
  if (handle == nullptr ||
      !Succeeded(SQLGetDiagRecW(handleType, handle, 1, state, &nativeError, text, std::size(text), &textLength))) {
    result.message = "(no diagnostic from the driver)";
    return result;
  }
  const std::string stateText = WideToUtf8(state, 5);
  // The driver reports the full message length even when it truncated the text, so the length is
  // clamped to the buffer less its terminator.
  std::string message = WideToUtf8(text, std::min<std::size_t>(textLength, std::size(text) - 1));
  // Drops the trailing newlines, semicolons and spaces the driver leaves, so the log line ends
  // cleanly.
  while (!message.empty() && (message.back() == '\n' || message.back() == ';' || message.back() == ' ')) {
    message.pop_back();
  }
  result.message = platform::Utf8ToGbk("[" + stateText + "] " + message);
  // psqlODBC reports a refused login as a failed connection (08001) with the server's text.
  if (stateText.starts_with("28") || message.find("password authentication failed") != std::string::npos ||
      message.find("no pg_hba.conf entry") != std::string::npos ||
      (message.find("role \"") != std::string::npos && message.find("does not exist") != std::string::npos)) {
    // This is tested before the 08 class, because a refused login arrives as 08001. Otherwise it
    // would count as unreachable, and no one would be told.
    result.failure = ServerFailure::kLoginRefused;
  } else if (stateText == "42P01" || message.find("evader_sighting\" does not exist") != std::string::npos) {
    // 42P01 is PostgreSQL's undefined table.
    result.failure = ServerFailure::kTableMissing;
  } else if (stateText == "IM002" || stateText == "IM003" || message.find("Can't open lib") != std::string::npos) {
    // unixODBC names a driver it cannot load with 01000 "Can't open lib".
    result.failure = ServerFailure::kDriverMissing;
  } else if (stateText.starts_with("08") || stateText.starts_with("HYT") || stateText == "57P01" ||
             stateText == "57014" || message.find("could not connect") != std::string::npos ||
             message.find("server closed the connection") != std::string::npos) {
    // Broken or timed-out connections: the 08 class, HYT timeouts, 57P01 (administrator shutdown)
    // and 57014 (query cancelled, which includes a statement timeout).
    result.failure = ServerFailure::kUnreachable;
  } else if (stateText.starts_with("22") || stateText.starts_with("23")) {
    // Classes 22 and 23 are data and constraint errors in the row itself. Any state not matched
    // here keeps `fallback`.
    result.failure = ServerFailure::kRowRefused;
  }
  return result;
}

// Every statement gets the query timeout, so a hung server holds a thread for at most
// kStatementTimeoutSeconds. A null result tells the caller to diagnose on the connection handle.
SQLHSTMT NewStatement(Connection& connection) {
  SQLHSTMT statement = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.connection, &statement))) return nullptr;
  SQLSetStmtAttrW(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kStatementTimeoutSeconds), 0);
  return statement;
}

// One bound text parameter: the wide text and its length in bytes, kept alive until execution.
struct BoundText {
  // SQLBindParameter keeps pointers to this text and length until SQLExecute. The array of
  // BoundText must therefore outlive the execution.
  WideText text;
  // Serves as both the buffer length and the length indicator the driver reads.
  SQLLEN lengthInBytes = 0;
};

bool BindText(SQLHSTMT statement, SQLUSMALLINT number, BoundText& bound) {
  bound.lengthInBytes = static_cast<SQLLEN>(bound.text.size() * sizeof(SQLWCHAR));
  // A column size of 0 is not accepted, so an empty text is bound with size 1 and a byte length of
  // 0.
  const SQLULEN columnSize = bound.text.empty() ? 1 : bound.text.size();
  return Succeeded(SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, columnSize, 0,
                                    bound.text.data(), bound.lengthInBytes, &bound.lengthInBytes));
}

// Reads column `column` of the current row as text (GBK).
std::string ColumnText(SQLHSTMT statement, SQLUSMALLINT column) {
  // A negative length (SQL_NULL_DATA) or a failed read gives an empty string.
  SQLWCHAR buffer[512] = {};
  SQLLEN length = 0;
  if (!Succeeded(SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &length)) || length < 0) return {};
  // A value longer than the buffer reports its full length, so it is clamped to 511 units and cut
  // there.
  const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                                  std::size(buffer) - 1);
  return platform::Utf8ToGbk(WideToUtf8(buffer, units));
}

// Prepares `sql` into `slot` unless a statement is there already.
ServerResult PrepareOnce(Connection& connection, void*& slot, std::string_view sql) {
  // The slot lives in the Connection. Disconnect frees it, and so do the callers whenever an
  // execution fails, so the next call prepares it afresh.
  if (slot != nullptr) return {};
  SQLHSTMT statement = NewStatement(connection);
  if (statement == nullptr) return Diagnose(SQL_HANDLE_DBC, connection.connection, ServerFailure::kUnreachable);
  WideText text = Utf8ToWide(sql);
  if (!Succeeded(SQLPrepareW(statement, text.data(), static_cast<SQLINTEGER>(text.size())))) {
    ServerResult failed = Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kOther);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return failed;
  }
  slot = statement;
  return {};
}

// ON CONFLICT DO NOTHING turns a line sent again into a row count of 0, so a resend after a crash
// is harmless.
constexpr std::string_view kInsert =
    "INSERT INTO evader_sighting (car_park, kind, plate, seen_at, amount, exit_name) "
    "VALUES (?, ?, ?, CAST(? AS timestamp), ?, ?) ON CONFLICT DO NOTHING";

// Binds the plate, today and the car park, in that order. It leaves out this booth's own rows at
// its own car park and returns at most the two latest sightings before today.
constexpr std::string_view kEarlierFeeDue =
    "SELECT car_park, to_char(seen_at, 'YYYY-MM-DD HH24:MI') FROM evader_sighting "
    "WHERE kind = 'fee_due' AND plate = ? AND seen_at < CAST(? AS date) "
    "AND NOT (car_park = ? AND booth = session_user) ORDER BY seen_at DESC LIMIT 2";

}  // namespace

// Disconnects first, so calling this on an open connection frees the old handles. Each connection
// owns its own environment.
ServerResult Connect(Connection& connection, std::string_view connectionString, bool batched) {
  Disconnect(connection);
  SQLHENV environment = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
    return {ServerFailure::kDriverMissing, "ODBC environment could not be made"};
  }
  // ODBC 3 behaviour must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC handle = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle))) {
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return {ServerFailure::kDriverMissing, "ODBC connection handle could not be made"};
  }
  SQLSetConnectAttrW(handle, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kConnectTimeoutSeconds), 0);
  SQLSetConnectAttrW(handle, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(kStatementTimeoutSeconds), 0);
  WideText text = Utf8ToWide(connectionString);
  SQLWCHAR completed[1024] = {};
  SQLSMALLINT completedLength = 0;
  // NOPROMPT: no dialog is shown, so `connectionString` must be complete.
  const SQLRETURN code = SQLDriverConnectW(handle, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                           completed, std::size(completed), &completedLength, SQL_DRIVER_NOPROMPT);
  // The failure is diagnosed before the handle is freed. The Connection stays as Disconnect left
  // it.
  if (!Succeeded(code)) {
    ServerResult failed = Diagnose(SQL_HANDLE_DBC, handle, ServerFailure::kUnreachable);
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return failed;
  }
  // Lines go in batches, each one transaction, so that a batch costs one commit on the server
  // and one update of the outbox position here.
  if (batched) SQLSetConnectAttrW(handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  // The fields are filled only after a successful connect, so a failed attempt never leaves a
  // half-open Connection.
  connection.batched = batched;
  connection.environment = environment;
  connection.connection = handle;
  return {};
}

ServerResult Commit(Connection& connection) {
  if (!connection.open()) return {ServerFailure::kUnreachable, "not connected"};
  // Without batching every statement commits on its own, so there is nothing to end.
  if (!connection.batched) return {};
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, connection.connection, SQL_COMMIT))) {
    return Diagnose(SQL_HANDLE_DBC, connection.connection, ServerFailure::kUnreachable);
  }
  return {};
}

void Rollback(Connection& connection) {
  // Its result is ignored: a failed rollback shows up as a failure on the next statement.
  if (connection.open() && connection.batched) SQLEndTran(SQL_HANDLE_DBC, connection.connection, SQL_ROLLBACK);
}

// Statements are freed before their connection, and the connection before its environment.
void Disconnect(Connection& connection) {
  if (connection.insert != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, connection.insert);
  if (connection.lookup != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, connection.lookup);
  if (connection.connection != nullptr) {
    SQLDisconnect(connection.connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection.connection);
  }
  if (connection.environment != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, connection.environment);
  // Resets every handle and slot to null, so open() is false and both statements are prepared
  // again after the next Connect.
  connection = Connection{};
}

ServerResult AddSighting(Connection& connection, const EvaderLine& line, bool& added) {
  // Set first, so every failure path reports nothing added.
  added = false;
  if (!connection.open()) return {ServerFailure::kUnreachable, "not connected"};
  if (ServerResult prepared = PrepareOnce(connection, connection.insert, kInsert); !prepared.ok()) return prepared;
  SQLHSTMT statement = connection.insert;
  // The order matches the columns and placeholders of kInsert.
  BoundText values[] = {{GbkToWide(line.carPark)}, {GbkToWide(line.kind)},   {GbkToWide(line.plate)},
                        {GbkToWide(line.seenAt)},  {GbkToWide(line.amount)}, {GbkToWide(line.exitName)}};
  for (SQLUSMALLINT i = 0; i < std::size(values); ++i) {
    if (!BindText(statement, i + 1, values[i])) return Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kOther);
  }
  const SQLRETURN code = SQLExecute(statement);
  // SQL_NO_DATA is not a failure. The row count then decides whether the row was added.
  if (!Succeeded(code) && code != SQL_NO_DATA) {
    ServerResult failed = Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kUnreachable);
    // A statement that failed (or a connection that broke) is prepared afresh next time.
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    connection.insert = nullptr;
    return failed;
  }
  SQLLEN rows = 0;
  SQLRowCount(statement, &rows);
  // Closes the cursor but keeps the prepared statement and its plan for the next line.
  SQLFreeStmt(statement, SQL_CLOSE);
  // A row count of 0 means the conflict clause kept an existing row. DeliverBatch counts it as
  // already there.
  added = rows > 0;
  return {};
}

ServerResult FindEarlierFeeDue(Connection& connection, std::string_view carPark, std::string_view plate,
                               std::string_view today, std::vector<EarlierSighting>& found) {
  // Cleared even on failure, so a caller never reads an earlier answer.
  found.clear();
  if (!connection.open()) return {ServerFailure::kUnreachable, "not connected"};
  // Prepared once per connection: each question is then one round trip.
  if (ServerResult prepared = PrepareOnce(connection, connection.lookup, kEarlierFeeDue); !prepared.ok()) {
    return prepared;
  }
  SQLHSTMT statement = connection.lookup;
  BoundText values[] = {{GbkToWide(plate)}, {GbkToWide(today)}, {GbkToWide(carPark)}};
  ServerResult result;
  for (SQLUSMALLINT i = 0; i < std::size(values) && result.ok(); ++i) {
    if (!BindText(statement, i + 1, values[i])) result = Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kOther);
  }
  if (result.ok() && !Succeeded(SQLExecute(statement))) {
    result = Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kUnreachable);
  }
  // Stops at SQL_NO_DATA. LIMIT 2 bounds the rows to two.
  while (result.ok() && Succeeded(SQLFetch(statement))) {
    found.push_back({ColumnText(statement, 1), ColumnText(statement, 2)});
  }
  SQLFreeStmt(statement, SQL_CLOSE);
  // A failed statement is dropped, as in AddSighting.
  if (!result.ok()) {
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    connection.lookup = nullptr;
  }
  Rollback(connection);  // a read holds no transaction open
  return result;
}

namespace {

// Runs `sql` and reads the first column of its first row into `value`, when given.
ServerResult RunAndRead(Connection& connection, std::string_view sql, std::string* value) {
  // A one-off statement: it is not prepared, and it is freed on every path.
  if (!connection.open()) return {ServerFailure::kUnreachable, "not connected"};
  SQLHSTMT statement = NewStatement(connection);
  if (statement == nullptr) return Diagnose(SQL_HANDLE_DBC, connection.connection, ServerFailure::kUnreachable);
  WideText text = Utf8ToWide(sql);
  ServerResult result;
  if (!Succeeded(SQLExecDirectW(statement, text.data(), static_cast<SQLINTEGER>(text.size())))) {
    result = Diagnose(SQL_HANDLE_STMT, statement, ServerFailure::kOther);
  } else {
    // Drains every row so the statement ends cleanly, but reads only the first.
    for (bool first = true; Succeeded(SQLFetch(statement)); first = false) {
      if (first && value != nullptr) *value = ColumnText(statement, 1);
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  if (result.ok()) {
    // On a batched connection the statement's work is committed on success and rolled back on
    // failure. On an unbatched connection both do nothing.
    result = Commit(connection);
  } else {
    Rollback(connection);
  }
  return result;
}

}  // namespace

// Joins the driver name and version with a space. A closed connection or a failed query leaves
// that item out, so the result may be empty.
std::string DriverName(Connection& connection) {
  std::string name;
  for (SQLUSMALLINT item : {SQL_DRIVER_NAME, SQL_DRIVER_VER}) {
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!connection.open() || !Succeeded(SQLGetInfoW(connection.connection, item, text, sizeof text, &length))) continue;
    if (!name.empty()) name += " ";
    // SQLGetInfoW reports its length in bytes, hence the division into units.
    name += WideToUtf8(text, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                                   std::size(text) - 1));
  }
  return platform::Utf8ToGbk(name);
}

ServerResult RunStatement(Connection& connection, std::string_view sql) { return RunAndRead(connection, sql, nullptr); }

ServerResult QueryText(Connection& connection, std::string_view sql, std::string& value) {
  // Cleared first, so a statement that yields no row leaves `value` empty.
  value.clear();
  return RunAndRead(connection, sql, &value);
}

}  // namespace evaders
