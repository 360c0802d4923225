// SPDX-License-Identifier: GPL-2.0-or-later
// The socket seam's primitives on POSIX hosts.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/net/net_host.h"
#include "platform/host/net/net_socket.h"

namespace pc {

namespace {

// Used for both outgoing and accepted connections. The results of setsockopt are ignored, so an
// option the host refuses does not cost the connection.
void TuneConnection(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
  // A peer that vanished without a word is noticed within about half a minute.
  const int idle = 10, interval = 5, probes = 3;
  // With a silent peer the first probe goes out after 10 s and the others 5 s apart; the
  // connection is dropped at about 10 + 3 * 5 = 25 s.
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}

}  // namespace

namespace net_host {

// POSIX sockets need no library start; the shared Connect and Listen call this on every host.
void Start() {}

// A non-blocking connect, waited for until `deadline`.
intptr_t ConnectOne(const addrinfo& address, NetClock::time_point deadline, HostResult& failure) {
  // Non-blocking from the start, so that connect returns at once and the poll below can hold the
  // wait to the deadline.
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address.ai_protocol);
  if (fd < 0) {
    failure = HostErrno(HostOp::kConnect, "", errno);
    return kNoHandle;
  }
  int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd wait = {fd, POLLOUT, 0};
    int ready = 0;
    // A signal restarts the poll with the time still left, so interruptions do not stretch the
    // deadline.
    do {
      ready = ::poll(&wait, 1, RemainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      ::close(fd);
      // The code stays 0 here; NetSocket::Connect fills in the whole limit.
      failure = HostResult{HostOp::kConnect, "", 0, HostCodeKind::kTimeout};
      return kNoHandle;
    }
    // POLLOUT is also raised when the connect failed, so SO_ERROR decides. Its value goes into
    // errno, and the branch below then reports immediate and late failures alike.
    int so_error = 0;
    socklen_t length = sizeof so_error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &length);
    result = so_error == 0 ? 0 : -1;
    errno = so_error;
  }
  if (result != 0) {
    // Taken before close, which may overwrite errno.
    failure = HostErrno(HostOp::kConnect, "", errno);
    ::close(fd);
    return kNoHandle;
  }
  // Back to blocking, because Receive relies on recv to wait; SendSome and ReceiveNow ask for
  // MSG_DONTWAIT on each call instead.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  TuneConnection(fd);
  return fd;
}

intptr_t ListenOne(const addrinfo& address, HostResult& failure) {
  const int fd =
      ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    failure = HostErrno(HostOp::kListen, "", errno);
    return kNoHandle;
  }
  const int on = 1;
  // Lets a restarted listener bind its port while old connections on it linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, address.ai_addr, address.ai_addrlen) == 0 && ::listen(fd, 4) == 0) return fd;
  failure = HostErrno(HostOp::kListen, "", errno);
  ::close(fd);
  return kNoHandle;
}

// False only when the time ran out. After an interrupted poll SendAll simply tries to send again
// and, if nothing is taken, waits for the time left.
bool WaitWritable(intptr_t handle, int timeout_ms) {
  pollfd wait = {static_cast<int>(handle), POLLOUT, 0};
  return ::poll(&wait, 1, timeout_ms) != 0;  // an error: the send that follows tells
}

}  // namespace net_host

NetSocket::NetSocket(intptr_t handle) : handle_(handle) {}

NetSocket NetSocket::Accept(HostResult& failure) const {
  for (;;) {
    const int fd = ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      TuneConnection(fd);
      return NetSocket(fd);
    }
    // A client that gave up before being accepted is no fault of the listener, so the wait goes
    // on.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    failure = HostErrno(HostOp::kAccept, "", errno);
    return NetSocket();
  }
}

bool net_host::LocalAddress(intptr_t handle, sockaddr_storage& address) {
  socklen_t length = sizeof address;
  return getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE would
// by default end the process.
long NetSocket::SendSome(const uint8_t* data, size_t count) const {
  for (;;) {
    const ssize_t sent =
        ::send(static_cast<int>(handle_), data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

long NetSocket::Receive(uint8_t* buffer, size_t size) const {
  for (;;) {
    const ssize_t got = ::recv(static_cast<int>(handle_), buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

// An empty queue gives kNothingYet (-2), since 0 already means the end of the connection.
long NetSocket::ReceiveNow(uint8_t* buffer, size_t size) const {
  for (;;) {
    const ssize_t got = ::recv(static_cast<int>(handle_), buffer, size, MSG_DONTWAIT);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kNothingYet : -1;
  }
}

intptr_t NetSocket::ReadyHandle() {
  return handle_;
}

bool NetSocket::WaitReadable(int timeout_ms) const {
  pollfd wait = {static_cast<int>(handle_), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&wait, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // the read that follows tells what went wrong
  }
}

// The descriptor stays open and owned, so its number cannot be reused while another thread is
// still in recv; Close releases it.
void NetSocket::ShutdownBoth() const {
  if (valid()) ::shutdown(static_cast<int>(handle_), SHUT_RDWR);
}

// Clearing the handle makes a second Close, such as the destructor's, do nothing.
void NetSocket::Close() {
  if (valid()) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

}  // namespace pc
