#pragma once
// Certificates for the tests of TLS peers, made with the openssl command in a folder of the
// test's: an authority (NAME.key, NAME.pem) and server certificates it signs.
#include <string>

#include "support/test_support.hpp"

namespace travanel_test {

// Each returns "" when made, else the command's output.
namespace certificate_detail {
inline const char* const kKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
inline std::string run(const std::string& pDir, const std::string& pCommands) {
  auto r = run_shell("set -e; cd " + sh_quote(pDir) + "; " + pCommands);
  return r.exit_code == 0 ? "" : pCommands + " failed: " + r.out + r.err;
}
}  // namespace certificate_detail

// An authority that signs certificates; pSubject such as "/CN=Test authority".
inline std::string make_authority(const std::string& pDir, const std::string& pName,
                                  const std::string& pSubject) {
  return certificate_detail::run(
      pDir, "openssl req -x509 " + std::string(certificate_detail::kKey) + " -keyout " + pName +
                ".key -out " + pName + ".pem -days 3650 -subj " + sh_quote(pSubject) +
                " -addext basicConstraints=critical,CA:TRUE"
                " -addext keyUsage=critical,keyCertSign,cRLSign");
}

// A server's key and certificate for pAltName ("DNS:localhost", "IP:127.0.0.1"), signed by
// the authority pAuthority of the same folder, valid pDays (0: expired a second later).
inline std::string make_server_certificate(const std::string& pDir, const std::string& pName,
                                           const std::string& pAltName,
                                           const std::string& pAuthority, int pDays) {
  const std::string& n = pName;
  return certificate_detail::run(
      pDir, "openssl req " + std::string(certificate_detail::kKey) + " -keyout " + n +
                ".key -out " + n + ".csr -subj /CN=" + n + "; printf 'subjectAltName=%s\\n' " +
                sh_quote(pAltName) + " > " + n + ".ext; openssl x509 -req -in " + n + ".csr -CA " +
                pAuthority + ".pem -CAkey " + pAuthority + ".key -CAcreateserial -out " + n +
                ".pem -days " + std::to_string(pDays) + " -extfile " + n + ".ext");
}

}  // namespace travanel_test
