// A web server on loopback for the GTK backend's tests: every request gets one small page (the
// same each time, or one made from the request's number), after a delay when asked, with header
// lines of the test's choice, until the server goes.
// (No <chrono>: the tests are compiled for GBK literals, which its "µs" suffix breaks; <thread>
// brings the clocks.)
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace gui_test {

class PageServer {
 public:
  // `headers`: lines each ending in "\r\n", sent besides the status line, length and close.
  PageServer(std::string body, std::string headers = "", int delayMs = 0)
      : PageServer([body = std::move(body)](int) { return body; }, std::move(headers), delayMs) {}
  // Each request's page made by `bodyOfRequest` from the request's number (1 for the first), so
  // a test can tell a fresh load from a page the browser kept.
  PageServer(std::function<std::string(int)> bodyOfRequest, std::string headers, int delayMs = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this, bodyOfRequest = std::move(bodyOfRequest), headers = std::move(headers), delayMs] {
      int requests = 0;
      while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t got = recv(client, buffer, sizeof buffer, 0);
          if (got <= 0) break;
          request.append(buffer, static_cast<size_t>(got));
        }
        const std::string body = bodyOfRequest(++requests);
        const std::string answer = "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  ~PageServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace gui_test
