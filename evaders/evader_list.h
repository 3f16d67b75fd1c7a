// The chain's evader list on head office's database, reached through ODBC: connecting with the
// booth's connection string, adding one sighting (once, however often it is sent), and asking
// for a plate's earlier fee-due sightings elsewhere. Text in and out is GBK, as the core's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/earlier_fee_due.h"

namespace evaders {

// One sighting as it goes to the list. `kind` is the list's name for the record:
// "fee_due", "no_entry" or "mobile_payment". `seenAt` is "YYYY-MM-DD HH:MM:SS", local time.
// The booth is not carried: the server takes the login the booth connects with.
struct EvaderLine {
  std::string carPark;
  std::string kind;
  std::string plate;
  std::string seenAt;
  std::string amount;
  std::string exitName;
};

// Why a call to the server failed, sorted by what the booth does about it.
enum class ServerFailure {
  kNone,
  kDriverMissing,   // the ODBC driver (or the ODBC system) is not installed
  kUnreachable,     // no answer, connection refused or cut, timeout: try again later
  kLoginRefused,    // wrong user or password: tell once, try again only after the backoff
  kTableMissing,    // the server has no evader_sighting: evader_list.sql was not run
  kRowRefused,      // the server refused this one row (a value it does not take)
  kOther,
};

struct ServerResult {
  ServerFailure failure = ServerFailure::kNone;
  std::string message;  // the driver's SQLSTATE and text, GBK; empty on success
  bool ok() const { return failure == ServerFailure::kNone; }
};

// Seconds the booth waits for a connection and for one statement.
inline constexpr int kConnectTimeoutSeconds = 3;
inline constexpr int kStatementTimeoutSeconds = 5;

// One open connection and its prepared insert. Handles are ODBC's, kept opaque here so that no
// ODBC (or Windows) header reaches the callers.
struct Connection {
  void* environment = nullptr;
  void* connection = nullptr;
  void* insert = nullptr;
  void* lookup = nullptr;
  bool batched = false;  // statements wait for Commit (delivery); otherwise each commits itself
  bool open() const { return connection != nullptr; }
};

// Connects with `connectionString` (UTF-8 or ASCII as written in site.ini). A `batched`
// connection (delivery) holds its statements in a transaction until Commit; the lookup's
// connection commits each statement itself, which spares it a round trip. On failure the
// connection stays closed.
ServerResult Connect(Connection& connection, std::string_view connectionString, bool batched = true);
void Disconnect(Connection& connection);

// Sightings are added in transactions: nothing the server took counts until Commit.
ServerResult Commit(Connection& connection);
void Rollback(Connection& connection);

// Adds the sighting; `added` tells whether it is new (false: the list had it already).
ServerResult AddSighting(Connection& connection, const EvaderLine& line, bool& added);

// A fee-due sighting found at another car park or booth: car park (GBK), "YYYY-MM-DD HH:MM".
using EarlierSighting = records::EarlierFeeDue;
// The latest two fee-due sightings of `plate` before the day `today` ("YYYY-MM-DD") at another
// car park than `carPark`, or at this car park by another booth, newest first.
ServerResult FindEarlierFeeDue(Connection& connection, std::string_view carPark, std::string_view plate,
                               std::string_view today, std::vector<EarlierSighting>& found);

// Runs one statement with no parameters and discards its rows (SELECT 1, the self-check's
// probes). Used for round-trip times.
ServerResult RunStatement(Connection& connection, std::string_view sql);
// The driver's file and version as it reports them ("psqlodbcw.so 15.00.0000"), GBK.
std::string DriverName(Connection& connection);

// Runs one statement with no parameters and reads the first column of its first row (GBK) into
// `value` (empty when it gave no row).
ServerResult QueryText(Connection& connection, std::string_view sql, std::string& value);

}  // namespace evaders
