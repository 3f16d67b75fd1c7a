// The evader list's part of the booth check: one connection, SELECT 1 timed for the round trip,
// and the login's rights read from the server's own privilege functions.
#include "evaders/evader_list_check.h"

#include <cstdint>

#include "evaders/evader_list.h"
#include "evaders/outbox.h"
#include "platform/clock.h"

namespace evaders {

namespace {

// Milliseconds since `start`, which must be an earlier reading of the same clock: the subtraction
// is unsigned, so a later `start` would wrap to a huge number.
std::uint64_t MsSince(std::uint64_t start) { return platform::MonotonicMilliseconds() - start; }

// Every right the login holds that matters to the list, as one text: the table's privileges,
// making objects in its schema, and the role's own powers. A booth's login should hold
// "SELECT INSERT" and nothing more.
constexpr std::string_view kRightsHeld =
    "SELECT array_to_string("
    "ARRAY(SELECT p FROM unnest(ARRAY['SELECT','INSERT','UPDATE','DELETE','TRUNCATE','REFERENCES','TRIGGER']) "
    "WITH ORDINALITY AS r(p, n) WHERE has_table_privilege('evader_sighting', p) ORDER BY n)"
    " || ARRAY(SELECT 'CREATE(' || current_schema() || ')' WHERE has_schema_privilege(current_schema(), 'CREATE'))"
    " || ARRAY(SELECT 'CREATE(database)' WHERE has_database_privilege(current_database(), 'CREATE'))"
    " || ARRAY(SELECT w FROM pg_roles, unnest(ARRAY[CASE WHEN rolsuper THEN 'SUPERUSER' END,"
    " CASE WHEN rolcreaterole THEN 'CREATEROLE' END, CASE WHEN rolcreatedb THEN 'CREATEDB' END]) AS w"
    " WHERE rolname = session_user AND w IS NOT NULL), ' ')";

// Compared as whole text with what kRightsHeld returns. Table rights come in the array's fixed
// order, so a login holding only those two gives exactly this; one that also holds UPDATE gives
// "SELECT INSERT UPDATE" and fails.
constexpr const char* kWanted = "SELECT INSERT";

}  // namespace

// Each branch below pushes exactly one driver, one server and one rights line, and the outbox line
// follows, so callers always get four lines in that order.
std::vector<CheckLine> CheckEvaderList(std::string_view connectionString, std::string_view directory) {
  std::vector<CheckLine> lines;
  Connection connection;
  const std::uint64_t connectStart = platform::MonotonicMilliseconds();
  // Unbatched: the check's statements hold no transaction open.
  ServerResult connected = Connect(connection, connectionString, false);
  const std::uint64_t connectMs = MsSince(connectStart);
  // Only a missing driver fails this line. Any other connect failure means the driver loaded, so
  // the line passes and the fault is reported on the server line.
  if (connected.failure == ServerFailure::kDriverMissing) {
    lines.push_back({false, "evader list driver", "not found (" + connected.message +
                                                      "): install psqlODBC (see README)"});
  } else if (connected.ok()) {
    lines.push_back({true, "evader list driver", DriverName(connection)});
  } else {
    lines.push_back({true, "evader list driver", "loaded (the connection failed after it: see the server line)"});
  }

  // The round trip is timed apart from the connect. A failed SELECT 1 still lets the rights query
  // run, so both faults can show.
  if (connected.ok()) {
    const std::uint64_t roundTripStart = platform::MonotonicMilliseconds();
    const ServerResult reached = RunStatement(connection, "SELECT 1");
    const std::uint64_t roundTripMs = MsSince(roundTripStart);
    if (reached.ok()) {
      lines.push_back({true, "evader list server", "connected in " + std::to_string(connectMs) +
                                                       " ms, SELECT 1 answered in " + std::to_string(roundTripMs) +
                                                       " ms"});
    } else {
      lines.push_back({false, "evader list server", "connected, but SELECT 1 failed: " + reached.message});
    }
    std::string held;
    // has_table_privilege raises an error when evader_sighting does not exist, so a database
    // without the table is reported here as kTableMissing rather than as missing rights.
    const ServerResult rights = QueryText(connection, kRightsHeld, held);
    if (rights.failure == ServerFailure::kTableMissing) {
      lines.push_back({false, "evader list rights", "the table evader_sighting is missing: run evader_list.sql on "
                                                    "the server (see README)"});
    } else if (!rights.ok()) {
      lines.push_back({false, "evader list rights", "not read: " + rights.message});
    } else if (held == kWanted) {
      lines.push_back({true, "evader list rights", "INSERT and SELECT on evader_sighting and nothing more"});
    } else {
      lines.push_back({false, "evader list rights",
                       "the login holds \"" + held + "\", wanted \"" + kWanted +
                           "\" only: make the booth's login LOGIN IN ROLE exitwatch_booth and nothing else"});
    }
  } else {
    if (connected.failure != ServerFailure::kDriverMissing) {
      lines.push_back({false, "evader list server", "not reached after " + std::to_string(connectMs) +
                                                        " ms: " + connected.message});
    } else {
      lines.push_back({false, "evader list server", "not tried: no driver"});
    }
    lines.push_back({false, "evader list rights", "not checked: the server was not reached"});
  }
  // Called on every path, including a failed connect, which leaves the connection closed.
  Disconnect(connection);

  // Read from the outbox in `directory` alone, so it is counted and passes whether or not the
  // server was reached.
  const std::size_t waiting = PendingOutboxLines(directory).size();
  lines.push_back({true, "evader list outbox", std::to_string(waiting) + " line(s) waiting in " + kOutboxFileName});
  return lines;
}

}  // namespace evaders
