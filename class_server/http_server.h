// SPDX-License-Identifier: MIT
// The HTTP side: one io_context thread accepts and serves every
// connection with asynchronous reads and writes (Boost.Beast), so an open
// dashboard or a slow client holds memory, not a thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>

#include "class_server/api.h"

namespace spredix::class_server {

inline constexpr std::size_t kHeaderLimit = 8 * 1024;
inline constexpr std::size_t kBodyLimit = 16 * 1024;
// A request must arrive whole within this; a connection idle for as long
// between requests is closed.
inline constexpr std::chrono::seconds kRequestTime{5};
// A live stream writes a comment this often, so that a gone dashboard is
// noticed and proxies keep it open.
inline constexpr std::chrono::seconds kKeepAlive{15};
// A live stream gathers the events of this long into one write (well
// within the second a change may take to reach a dashboard).
inline constexpr std::chrono::milliseconds kGatherTime{200};
// After SIGTERM, the requests under way get this long to finish.
inline constexpr std::chrono::milliseconds kFinishTime{800};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& where, Api& api,
             Events& events);
  boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  void start();
  // Stops taking connections, closes the live streams, and stops the
  // io_context once the requests under way are answered (or kFinishTime).
  void stop();

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket);
  boost::asio::awaitable<void> finish();
  boost::asio::awaitable<void> stream_events(boost::beast::tcp_stream& stream,
                                             const Request& request, const Answer& answer);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Api& api_;
  Events& events_;
  int under_way_ = 0;
  bool stopping_ = false;
};

}  // namespace spredix::class_server
