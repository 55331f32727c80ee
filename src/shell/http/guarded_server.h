#pragma once
// An HTTP server that no client can stall or swell. cpp-httplib parses and routes the
// requests; this class owns the connections around it:
//   - a connection is served by a thread of an elastic pool, so a command always finds a
//     thread however many connections wait (up to a hard ceiling);
//   - the request line and headers must arrive within a deadline and a size, so a client
//     that drips its header holds its thread only that long;
//   - a client address may hold only so many connections at once;
//   - on a server whose requests carry a token, connections that have not shown it are
//     few and short-lived, so that a request with the token always finds room;
//   - no request body is ever read past the body limit, however it is sent (with a length
//     or in chunks); handlers read bodies with read_body(), which answers 413;
//   - a handler may take its connection away (take_connection()) to write to it from
//     elsewhere: the event streams, which are written by one thread of their own instead
//     of each holding a server thread for as long as its page is open;
//   - byte ranges are the handler's to answer (the Range header is left to it): httplib's
//     own would cut every answer, refusals too, and send overlapping pieces as often as
//     they are asked for.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace shell {

struct ServerLimits {
  std::size_t max_body = 64u << 20;
  // From the first byte of a request (or from the connection's opening) to the end of its
  // headers.
  std::chrono::milliseconds head_time{10'000};
  std::size_t max_head = 64u << 10;
  // A kept-alive connection with no new request for this long is closed.
  std::chrono::milliseconds idle_time{5'000};
  // While a body is read or an answer written: no progress for this long ends it.
  std::chrono::milliseconds io_time{5'000};
  std::size_t connections_per_client = 128;
  std::size_t max_threads = 512;
  std::size_t requests_per_connection = 100;
  // For a server whose requests carry a token (see trust_connection()): how many
  // connections may wait at once on clients that have not shown it, from all clients
  // together. Every client on this computer has the same address, so a cap per address
  // alone would let a few slow clients lock out the pages. A page sends its request head
  // whole, so its connection never waits for one; a slow client's does, and past this
  // many the one that has waited longest is pushed out. A connection without the token
  // is closed after its answer. 0: the server has no token and treats every connection
  // alike.
  std::size_t untrusted_connections = 0;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ServerLimits limits = {});
  ~GuardedServer() override;
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  const ServerLimits& limits() const { return m_limits; }

  // As httplib's, with a listen queue long enough for a crowd connecting at once (many
  // pages and clients): httplib's own is 5, past which new connections wait a second or
  // more before they are even seen.
  int bind_to_any_port(const std::string& host, int socket_flags = 0);
  bool bind_to_port(const std::string& host, int port, int socket_flags = 0);

  // Binds host:port (0: any free port) for this program alone and returns the port, 0 when
  // it is taken. httplib's default lets a second listener share the port (SO_REUSEPORT),
  // which would split the pages between two programs instead of telling the operator the
  // port is taken; a port left in TIME_WAIT by this program's last run is still taken at once.
  int bind_alone(const std::string& host, int port);
  // Serves what is bound on a thread of its own, returned once the server runs: stop() only
  // ends a server that is already running, so one taken down at once leaves no thread behind.
  std::thread serve_in_thread();

  // In a handler for a request with a body: reads the whole body into out. False when the
  // body is refused (over the limit: 413; broken or not in a form this server reads: 400
  // or 415); res then holds the refusal and the connection is closed after it.
  bool read_body(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                 std::string& out);

  // The post-routing handler is this class's own (it marks answers after which the
  // connection closes); do not replace it.

  // Registered after every route: a body sent to any other method or path is refused
  // unread (httplib would otherwise read it whole on its own, with no limit for chunks).
  // Routes that take a body are registered with content-reader handlers and read it with
  // read_body(); a plain Post() handler is never reached once this is registered.
  void refuse_other_bodies();

  // In a handler: takes the calling connection away from the server and returns its
  // socket, or -1 outside a handler. Nothing more is written to it by the server (the
  // handler's response is dropped) and it is not closed: the caller owns it.
  static int take_connection();

  // In a handler (or the pre-routing handler): the request showed the server's token, so
  // its connection is kept for further requests and never pushed out (see
  // ServerLimits::untrusted_connections).
  static void trust_connection();

  // Connections being served now (not the ones taken away).
  std::size_t open_connections() const;

 struct Connection;  // one connection being served (guarded_server.cpp)

 private:
  class Pool;

  bool process_and_close_socket(socket_t sock) override;
  bool admit(Connection& conn);
  void release(Connection& conn);
  void note_waiting(Connection& conn);
  void unlist(Connection& conn);
  void uncount(Connection& conn);  // with m_mutex held
  void wake_all();  // the server is stopping: every blocked connection gives up now

  ServerLimits m_limits;
  mutable std::mutex m_mutex;
  std::map<std::string, std::size_t> m_per_client;  // guarded by m_mutex
  std::set<int> m_open;                              // guarded by m_mutex
  std::list<Connection*> m_untrusted;                // guarded by m_mutex; the longest waiting first
  bool m_stopping = false;                           // guarded by m_mutex
};

}  // namespace shell
