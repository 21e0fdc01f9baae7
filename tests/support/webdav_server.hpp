#pragma once
// WebDAV test servers on 127.0.0.1, each started and stopped by the test that owns it:
// rclone or lighttpd serving a folder (rclone with or without a user), a socket that accepts
// connections and never answers, and stand-in servers that answer by a script or with one canned
// answer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace travanel_test {

// A listening socket on a free port of 127.0.0.1; -1 on failure.
inline int listen_on_free_port(int& pPort) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  pPort = ntohs(address.sin_port);
  return fd;
}

inline bool can_connect(int pPort) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(pPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A server program on a free port of 127.0.0.1, run until the object goes; pArguments
// builds its command line for the port.
class ServerProcess {
 public:
  ServerProcess(const std::function<std::vector<std::string>(int pPort)>& pArguments,
                const std::string& pLog) {
    int probe = listen_on_free_port(fPort);
    if (probe < 0) return;
    close(probe);
    std::vector<std::string> args = pArguments(fPort);
    fPid = fork();
    if (fPid == 0) {
      int log = open(pLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Up to 20 s for the server to listen.
    for (int i = 0; i < 400 && fPid > 0; ++i) {
      if (can_connect(fPort)) {
        fReady = true;
        break;
      }
      if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
        fPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ServerProcess() {
    if (fPid > 0) {
      kill(fPid, SIGTERM);
      waitpid(fPid, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ready() const { return fReady; }
  int port() const { return fPort; }
  std::string url(const std::string& pPath = "/") const {
    return "http://127.0.0.1:" + std::to_string(fPort) + pPath;
  }

 private:
  pid_t fPid = -1;
  int fPort = 0;
  bool fReady = false;
};

// rclone serving pFolder over WebDAV; with a user, basic authentication is required.
// pExtra: more options ("--cert", file, "--key", file for TLS).
class RcloneWebDav : public ServerProcess {
 public:
  RcloneWebDav(const std::string& pFolder, const std::string& pLog, const std::string& pUser = "",
               const std::string& pPassword = "", const std::vector<std::string>& pExtra = {})
      : ServerProcess(
            [&](int pPort) {
              std::vector<std::string> args = {"rclone",   "serve",
                                               "webdav",   pFolder,
                                               "--addr",   "127.0.0.1:" + std::to_string(pPort),
                                               "--config", "/dev/null"};
              if (!pUser.empty()) args.insert(args.end(), {"--user", pUser, "--pass", pPassword});
              args.insert(args.end(), pExtra.begin(), pExtra.end());
              return args;
            },
            pLog) {}
};

// lighttpd's mod_webdav serving pFolder read-only, its configuration written beside pLog.
class LighttpdWebDav : public ServerProcess {
 public:
  LighttpdWebDav(const std::string& pFolder, const std::string& pLog)
      : ServerProcess(
            [&](int pPort) {
              const std::string config = pLog + ".conf";
              std::FILE* file = std::fopen(config.c_str(), "w");
              if (file) {
                std::fprintf(file,
                             "server.document-root = \"%s\"\nserver.port = %d\n"
                             "server.bind = \"127.0.0.1\"\nserver.modules = (\"mod_webdav\")\n"
                             "webdav.activate = \"enable\"\nwebdav.is-readonly = \"enable\"\n"
                             "server.errorlog = \"%s\"\n",
                             pFolder.c_str(), pPort, pLog.c_str());
                std::fclose(file);
              }
              return std::vector<std::string>{"lighttpd", "-D", "-f", config};
            },
            pLog) {}
  // Whether lighttpd is installed.
  static bool available() { return std::system("command -v lighttpd >/dev/null 2>&1") == 0; }
};

// Accepts connections (the kernel completes them) and never answers.
class SilentServer {
 public:
  SilentServer() { fFd = listen_on_free_port(fPort); }
  ~SilentServer() {
    if (fFd >= 0) close(fFd);
  }
  bool ready() const { return fFd >= 0; }
  std::string url(const std::string& pPath = "/") const {
    return "http://127.0.0.1:" + std::to_string(fPort) + pPath;
  }

 private:
  int fFd = -1;
  int fPort = 0;
};

// Answers each request (read whole: head and Content-Length body) through pHandler, which
// writes the answer through its sink (false once the client went away), then closes the
// connection. One connection at a time.
class ScriptedServer {
 public:
  using TSink = std::function<bool(const std::string&)>;
  using THandler = std::function<void(const std::string& pRequest, const TSink& pSink)>;
  explicit ScriptedServer(THandler pHandler) : fHandler(std::move(pHandler)) {
    fFd = listen_on_free_port(fPort);
    if (fFd >= 0) fThread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    fStop = true;
    if (fFd >= 0) shutdown(fFd, SHUT_RDWR);
    if (fThread.joinable()) fThread.join();
    if (fFd >= 0) close(fFd);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  bool ready() const { return fFd >= 0; }
  int port() const { return fPort; }
  std::string url(const std::string& pPath = "/") const {
    return "http://127.0.0.1:" + std::to_string(fPort) + pPath;
  }
  // The request line's path ("PROPFIND /a/ HTTP/1.1" gives "/a/").
  static std::string path_of(const std::string& pRequest) {
    const auto start = pRequest.find(' ') + 1;
    return pRequest.substr(start, pRequest.find(' ', start) - start);
  }

 private:
  void Serve() {
    while (!fStop) {
      int client = accept(fFd, nullptr, nullptr);
      if (client < 0) return;
      const std::string request = ReadRequest(client);
      auto sink = [client](const std::string& pData) {
        return send(client, pData.data(), pData.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(pData.size());
      };
      fHandler(request, sink);
      shutdown(client, SHUT_WR);
      close(client);
    }
  }
  // The head and a Content-Length body, so that closing does not reset the connection.
  static std::string ReadRequest(int pClient) {
    std::string request;
    char buffer[4096];
    std::size_t needed = std::string::npos;
    while (request.size() < (1u << 20)) {
      auto head_end = request.find("\r\n\r\n");
      if (head_end != std::string::npos && needed == std::string::npos) {
        needed = head_end + 4;
        auto at = request.find("Content-Length: ");
        if (at != std::string::npos && at < head_end) needed += std::stoul(request.substr(at + 16));
      }
      if (needed != std::string::npos && request.size() >= needed) break;
      ssize_t got = recv(pClient, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
  }

  THandler fHandler;
  int fFd = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// Answers every request with pHead, then the body that pBody writes through its sink.
class CannedServer : public ScriptedServer {
 public:
  using TBody = std::function<void(const TSink& pSink)>;
  CannedServer(std::string pHead, TBody pBody)
      : ScriptedServer([head = std::move(pHead), body = std::move(pBody)](const std::string&,
                                                                          const TSink& pSink) {
          if (pSink(head)) body(pSink);
        }) {}
};

// A multistatus document of responses, each an href with a collection flag or a size.
struct DavResponse {
  std::string href;
  bool folder = false;
  long size = 0;
};
inline std::string multistatus(const std::vector<DavResponse>& pResponses) {
  std::string xml = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
  for (const auto& r : pResponses)
    xml +=
        "<D:response><D:href>" + r.href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
        (r.folder ? "<D:collection/>" : "") + "</D:resourcetype><D:getcontentlength>" +
        std::to_string(r.size) +
        "</D:getcontentlength><D:getlastmodified>Tue, 05 Mar 2024 23:59:58 GMT</D:getlastmodified>"
        "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
  return xml + "</D:multistatus>";
}
// A whole 207 answer with pBody.
inline std::string multistatus_answer(const std::string& pBody) {
  return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
         std::to_string(pBody.size()) + "\r\nConnection: close\r\n\r\n" + pBody;
}

// The answer head of a multistatus document of unknown length.
inline const std::string kMultiStatusHead =
    "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\n"
    "Connection: close\r\n\r\n";

inline const std::string kBillionLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
    "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
    "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
    "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
    "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
    "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>"
    "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/&lol9;</D:href><D:propstat><D:prop>"
    "<D:resourcetype/></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
    "</D:multistatus>";

}  // namespace travanel_test
