#pragma once
// A throwaway PostgreSQL server for the database-target tests: initdb into a temporary
// folder, listening only on a Unix socket in that folder, password logins only, stopped in
// the destructor. For the Windows build under Wine, whose sockets have no Unix family, it
// listens on a free TCP port of 127.0.0.1 as well, and the program is given that. With TLS it
// always listens there too (libpq speaks TLS over TCP only), with a certificate for the name
// "localhost" signed by a test authority of its own (CaFile()). The server
// refuses to run as root, so under root it runs as the system user "postgres" (Debian's postgresql
// package creates it). The role "inventory" (password kPassword) owns each database the tests make.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_certificates.hpp"
#include "support/test_support.hpp"
#include "support/webdav_server.hpp"

namespace travanel_test {

class TPostgresServer {
 public:
  static constexpr const char* kUser = "inventory";
  static constexpr const char* kPassword = "s3cret-pw";
  static constexpr const char* kSuperPassword = "super-pw";

  enum class TTls { Off, On };

  explicit TPostgresServer(TTls pTls = TTls::Off) {
    fBin = server_bin_dir();
    if (fBin.empty()) {
      fError =
          "no PostgreSQL server binaries (initdb, pg_ctl) found: scripts/setup.sh installs "
          "the postgresql package";
      return;
    }
    fDir = fTmp / "pg";
    std::filesystem::create_directories(fDir);
    chmod(fTmp.path().c_str(), 0755);
    chmod(fDir.c_str(), 0755);
    if (geteuid() == 0) {
      passwd* user = getpwnam("postgres");
      if (!user) {
        fError = "running as root, but there is no system user postgres to run the server";
        return;
      }
      if (chown(fDir.c_str(), user->pw_uid, user->pw_gid) != 0) {
        fError = "cannot hand the server folder to postgres";
        return;
      }
      fAs = "runuser -u postgres -- ";
    }
    fTmp.write("pg/pw", kSuperPassword);
    if (geteuid() == 0) chmod((fDir + "/pw").c_str(), 0644);
    Step(fAs + sh_quote(fBin + "/initdb") + " -D " + sh_quote(fDir + "/data") +
         " -U postgres --pwfile=" + sh_quote(fDir + "/pw") +
         " --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions");
    if (!fError.empty()) return;
    std::string listen = "-c listen_addresses=''";
    if (under_wine() || pTls == TTls::On) {
      const int probe = listen_on_free_port(fPort);
      if (probe < 0) {
        fError = "no free TCP port";
        return;
      }
      close(probe);
      listen = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(fPort);
    }
    if (pTls == TTls::On) {
      listen += " " + MakeCertificates();
      if (!fError.empty()) return;
    }
    const std::string options = listen + " -c unix_socket_directories='" + fDir +
                                "' -c fsync=off -c synchronous_commit=off";
    Step(fAs + sh_quote(fBin + "/pg_ctl") + " start -w -t 60 -D " + sh_quote(fDir + "/data") +
         " -l " + sh_quote(fDir + "/log") + " -o " + sh_quote(options));
    if (!fError.empty()) return;
    fStarted = true;
    // A test binary killed before its destructors would leave the server running: a
    // watchdog stops it once this process is gone.
    run_shell("(while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " +
              fAs + sh_quote(fBin + "/pg_ctl") + " stop -m immediate -D " +
              sh_quote(fDir + "/data") + ") >/dev/null 2>&1 &");
    auto r = Admin("postgres",
                   std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD '" + kPassword + "'");
    if (r.exit_code != 0) fError = "cannot create the test role: " + r.err;
  }

  ~TPostgresServer() {
    if (fStarted)
      run_shell(fAs + sh_quote(fBin + "/pg_ctl") + " stop -m immediate -w -t 30 -D " +
                sh_quote(fDir + "/data"));
  }

  TPostgresServer(const TPostgresServer&) = delete;
  TPostgresServer& operator=(const TPostgresServer&) = delete;

  // Empty when the server runs; else why not.
  const std::string& Error() const { return fError; }
  const std::string& SocketDir() const { return fDir; }
  // With TLS: the test authority's certificate, and the server's TCP port.
  std::string CaFile() const { return fDir + "/ca.pem"; }
  int Port() const { return fPort; }
  // The server's place as libpq's keywords: its socket folder, or under Wine its TCP port.
  std::string HostKeywords() const {
    return fPort ? "host=127.0.0.1 port=" + std::to_string(fPort) : "host=" + fDir;
  }

  // A fresh database owned by the test role.
  std::string NewDatabase() {
    std::string name = "t" + std::to_string(++fDatabases);
    auto r = Admin("postgres", "CREATE DATABASE " + name + " OWNER " + kUser);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return name;
  }

  // The connection URI of a database for the test role; pPassword empty leaves it out.
  std::string URI(const std::string& pDatabase, const std::string& pPassword = kPassword,
                  const std::string& pParameters = "") const {
    return std::string("postgresql://") + kUser + (pPassword.empty() ? "" : ":" + pPassword) +
           "@/" + pDatabase +
           "?host=" + (fPort ? "127.0.0.1&port=" + std::to_string(fPort) : fDir) + pParameters;
  }

  // Runs SQL as the superuser: rows of unaligned output ("a|b\n" per row).
  RunResult Admin(const std::string& pDatabase, const std::string& pSQL) const {
    return run_shell(Psql(pDatabase, "postgres", kSuperPassword) + " -c " + sh_quote(pSQL));
  }

  // The output of a query that must succeed.
  std::string Query(const std::string& pDatabase, const std::string& pSQL) const {
    auto r = Admin(pDatabase, pSQL);
    EXPECT_EQ(r.exit_code, 0) << pSQL << ": " << r.err;
    return r.out;
  }

  // Polls a query until it prints pExpected (up to 30 s); false when it never did.
  bool WaitFor(const std::string& pDatabase, const std::string& pSQL,
               const std::string& pExpected) const {
    for (int i = 0; i < 300; ++i) {
      if (Admin(pDatabase, pSQL).out == pExpected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A psql command line (without -c) as a role.
  std::string Psql(const std::string& pDatabase, const std::string& pUser,
                   const std::string& pPassword) const {
    return "PGPASSWORD=" + sh_quote(pPassword) + " psql -X -A -t -q -v ON_ERROR_STOP=1 -h " +
           sh_quote(fDir) + (fPort ? " -p " + std::to_string(fPort) : "") + " -U " + pUser +
           " -d " + pDatabase;
  }

 private:
  // Debian keeps initdb and pg_ctl in a versioned folder that pg_config names.
  static std::string server_bin_dir() {
    auto r = run_shell("pg_config --bindir");
    std::string dir = r.out.substr(0, r.out.find('\n'));
    if (r.exit_code == 0 && std::filesystem::exists(dir + "/initdb")) return dir;
    r = run_shell("ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1");
    dir = r.out.substr(0, r.out.find('\n'));
    if (!dir.empty() && std::filesystem::exists(dir + "/initdb")) return dir;
    return "";
  }

  // A test authority and the server's key and certificate (for "localhost" only) in the
  // server's folder; the server's settings that use them.
  std::string MakeCertificates() {
    fError = make_authority(fDir, "ca", "/CN=travanel test authority");
    if (fError.empty())
      fError = make_server_certificate(fDir, "server", "DNS:localhost", "ca", 3650);
    if (!fError.empty()) return "";
    const std::string dir = sh_quote(fDir) + "/";
    // The server refuses a key others may read, or one it does not own.
    Step("chmod 0600 " + dir + "server.key && chmod 0644 " + dir + "ca.pem " + dir + "server.pem" +
         (fAs.empty() ? "" : " && chown postgres " + dir + "server.key"));
    return "-c ssl=on -c ssl_cert_file=" + dir + "server.pem -c ssl_key_file=" + dir + "server.key";
  }

  void Step(const std::string& pCommand) {
    auto r = run_shell(pCommand);
    if (r.exit_code != 0) fError = pCommand + " failed: " + r.out + r.err;
  }

  TempDir fTmp;
  std::string fBin;
  std::string fDir;
  std::string fAs;
  std::string fError;
  int fPort = 0;  // a TCP port beside the socket (under Wine)
  bool fStarted = false;
  int fDatabases = 0;
};

}  // namespace travanel_test
