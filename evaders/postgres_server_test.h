// A PostgreSQL 15 server of the tests' own: initdb into a temporary folder, a free loopback port,
// SCRAM passwords, evader_list.sql applied and one booth login made; stopped (and its folder
// removed) at the end. The server refuses to run as root, so it runs as the postgres user.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace evaders::testing {

// pg_ctl and initdb are run from this folder, while psql is found on the PATH.
inline const char* kPostgresBin = "/usr/lib/postgresql/15/bin";

// stderr is merged into the returned text so failures carry the tool's words. *status receives
// pclose's raw wait status, and callers treat any nonzero value as failure.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  return output;
}

// sin_port is left 0, so bind lets the kernel choose a port. The socket is closed before
// returning, so the server can bind that port itself.
inline int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

struct PostgresServer {
  std::string folder;
  int port = 0;
  bool running = false;

  // runuser switches to the postgres account, since the server and initdb will not run as root.
  std::string AsPostgres(const std::string& command) const { return "runuser -u postgres -- " + command; }
  std::string Psql(const std::string& database) const {
    // -X skips any psqlrc and ON_ERROR_STOP makes an SQL error give a nonzero exit. -tA prints
    // bare values, and an -h that names a folder connects through the Unix socket in the run
    // folder.
    return AsPostgres("psql -X -q -v ON_ERROR_STOP=1 -tA -h " + folder + "/run -p " + std::to_string(port) +
                      " -U postgres -d " + database);
  }

  // Runs `sql` as the superuser on `database`; throws with psql's words when it fails.
  std::string Sql(const std::string& sql, const std::string& database = "parking") const {
    // The statement goes through a file, which each call overwrites, so quoting inside the SQL
    // never meets the shell.
    const std::string file = folder + "/statement.sql";
    FILE* out = fopen(file.c_str(), "w");
    fputs(sql.c_str(), out);
    fclose(out);
    int status = 0;
    std::string output = RunCommand(Psql(database) + " -f " + file, &status);
    if (status != 0) throw std::runtime_error("psql failed: " + output);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  void Start() {
    int status = 0;
    // -w waits until the server accepts connections. The -o options set the port, put the socket
    // in the run folder and listen on loopback TCP only.
    const std::string output = RunCommand(AsPostgres(std::string(kPostgresBin) + "/pg_ctl -D " + folder + "/pg -l " +
                                                     folder + "/run/pg.log -w -o \"-p " + std::to_string(port) +
                                                     " -k " + folder + "/run -c listen_addresses=127.0.0.1\" start"),
                                          &status);
    if (status != 0) throw std::runtime_error("pg_ctl start failed: " + output);
    running = true;
  }

  void Stop() {
    // The result is ignored and -m fast disconnects any open sessions, so Destroy always goes on
    // to remove the folder.
    RunCommand(AsPostgres(std::string(kPostgresBin) + "/pg_ctl -D " + folder + "/pg -m fast -w stop"));
    running = false;
  }

  // Makes the server with the project's evader_list.sql and the login booth_a (password "pw-a").
  void Create(const std::string& sqlFile) {
    char name[] = "/tmp/exitwatch-pg-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = name;
    // The temporary folder is opened to all users and pg and run are given to postgres, so the
    // server account can reach them. The password file is made readable for initdb.
    RunCommand("chmod 755 " + folder + " && mkdir " + folder + "/pg " + folder + "/run && chown postgres " + folder +
               "/pg " + folder + "/run && echo superpw >" + folder + "/pw && chmod 644 " + folder + "/pw");
    int status = 0;
    // Local trust lets psql over the socket log in without a password. Host logins, the way the
    // ODBC tests connect, must use SCRAM passwords.
    std::string output = RunCommand(AsPostgres(std::string(kPostgresBin) + "/initdb -D " + folder +
                                               "/pg -U postgres --auth-local=trust --auth-host=scram-sha-256 --pwfile=" +
                                               folder + "/pw -E UTF8 --no-sync"),
                                    &status);
    if (status != 0) throw std::runtime_error("initdb failed: " + output);
    // The port is chosen only after initdb, just before the first start.
    port = FreeLoopbackPort();
    Start();
    Sql("CREATE DATABASE parking; CREATE DATABASE empty;", "postgres");
    output = RunCommand(Psql("parking") + " -f " + sqlFile, &status);
    if (status != 0) throw std::runtime_error("evader_list.sql failed: " + output);
    // These roles need exitwatch_booth, so the schema script must already have made it. Both
    // booth_a and booth_b are created.
    Sql("CREATE ROLE booth_a LOGIN PASSWORD 'pw-a' IN ROLE exitwatch_booth;"
        "CREATE ROLE booth_b LOGIN PASSWORD 'pw-b' IN ROLE exitwatch_booth;");
  }

  void Destroy() {
    // An empty folder means nothing was made or it was already destroyed, so a second call does
    // nothing.
    if (folder.empty()) return;
    if (running) Stop();
    RunCommand("rm -rf " + folder);
    folder.clear();
  }

  std::string ConnectionString(const std::string& user = "booth_a", const std::string& password = "pw-a",
                               const std::string& database = "parking") const {
    // The defaults connect as booth_a to parking. The other arguments let a test choose another
    // login or the empty database.
    return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) + ";Database=" + database +
           ";Uid=" + user + ";Pwd=" + password;
  }
};

}  // namespace evaders::testing
