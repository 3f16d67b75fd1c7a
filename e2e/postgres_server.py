"""A PostgreSQL 15 server of a test's own, as the evader list's C++ tests start one: initdb into a
temporary folder, a free loopback port, SCRAM passwords, the project's evader_list.sql applied,
and booth logins in the role exitwatch_booth. The server refuses to run as root, so it runs as
the postgres user; destroy() stops it and removes its folder.
"""

import os
import shutil
import socket
import subprocess
import tempfile

POSTGRES_BIN = "/usr/lib/postgresql/15/bin"
EVADER_LIST_SQL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "evaders",
                               "evader_list.sql")


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PostgresServer:
    def __init__(self):
        self.folder = None
        self.port = None

    def _as_postgres(self, *args):
        return ["runuser", "-u", "postgres", "--"] + list(args)

    def _run(self, args, what, **kwargs):
        result = subprocess.run(args, capture_output=True, text=True, **kwargs)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s%s" % (what, result.stdout, result.stderr))
        return result.stdout

    def create(self, sql_file=EVADER_LIST_SQL):
        """Makes and starts the server with the database `parking` and the list's table in it."""
        if not os.path.exists(os.path.join(POSTGRES_BIN, "initdb")):
            raise RuntimeError("PostgreSQL 15 is not installed (%s): scripts/lib/packages.sh lists postgresql-15"
                               % POSTGRES_BIN)
        self.folder = tempfile.mkdtemp(prefix="exitwatch-e2e-pg-")
        os.chmod(self.folder, 0o755)
        for sub in ("pg", "run"):
            os.mkdir(os.path.join(self.folder, sub))
            shutil.chown(os.path.join(self.folder, sub), "postgres")
        password_file = os.path.join(self.folder, "pw")
        with open(password_file, "w") as f:
            f.write("superpw\n")
        os.chmod(password_file, 0o644)
        self._run(self._as_postgres(os.path.join(POSTGRES_BIN, "initdb"), "-D", os.path.join(self.folder, "pg"),
                                    "-U", "postgres", "--auth-local=trust", "--auth-host=scram-sha-256",
                                    "--pwfile=" + password_file, "-E", "UTF8", "--no-sync"), "initdb")
        self.port = free_loopback_port()
        self._run(self._as_postgres(os.path.join(POSTGRES_BIN, "pg_ctl"), "-D", os.path.join(self.folder, "pg"),
                                    "-l", os.path.join(self.folder, "run", "pg.log"), "-w", "-o",
                                    "-p %d -k %s/run -c listen_addresses=127.0.0.1" % (self.port, self.folder),
                                    "start"), "pg_ctl start")
        self.sql("CREATE DATABASE parking", database="postgres")
        self._run(self._psql("parking") + ["-f", sql_file], "evader_list.sql")

    def _psql(self, database):
        return self._as_postgres("psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-tA", "-h",
                                 os.path.join(self.folder, "run"), "-p", str(self.port), "-U", "postgres",
                                 "-d", database)

    def sql(self, statement, database="parking"):
        """Runs `statement` as the superuser; its rows as text, one line each."""
        return self._run(self._psql(database), "psql", input=statement).strip()

    def sql_as(self, user, password, statement):
        """Runs `statement` as a login over loopback with its password, as a booth connects."""
        env = dict(os.environ, PGPASSWORD=password)
        return self._run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-tA", "-h", "127.0.0.1", "-p",
                          str(self.port), "-U", user, "-d", "parking"], "psql as " + user, input=statement,
                         env=env).strip()

    def add_booth(self, user, password):
        self.sql("CREATE ROLE %s LOGIN PASSWORD '%s' IN ROLE exitwatch_booth" % (user, password))

    def connection_string(self, user, password):
        return ("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%d;Database=parking;Uid=%s;Pwd=%s"
                % (self.port, user, password))

    def destroy(self):
        if self.folder is None:
            return
        subprocess.run(self._as_postgres(os.path.join(POSTGRES_BIN, "pg_ctl"), "-D",
                                         os.path.join(self.folder, "pg"), "-m", "fast", "-w", "stop"),
                       capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None
