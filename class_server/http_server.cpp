// SPDX-License-Identifier: MIT
#include "class_server/http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace spredix::class_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// The answer to a request that broke the limits, before the connection
// closes.
Response limit_response(const beast::error_code& error) {
  // The sizes in these two texts are written by hand and must change together with kBodyLimit and
  // kHeaderLimit. The 11 is Beast's number for HTTP/1.1, used because no request was parsed to
  // take a version from.
  if (error == http::error::body_limit) return error_response(413, "the body is over 16 KiB", 11);
  if (error == http::error::header_limit || error == http::error::buffer_overflow)
    return error_response(431, "the request line and headers are over 8 KiB", 11);
  return error_response(400, "the request is not HTTP/1.1: " + error.message(), 11);
}

// Tells a malformed or oversized request, which gets a reply, from a connection that closed, timed
// out or was cancelled, where nobody is left to read one. end_of_stream is the ordinary close
// between two requests.
bool answerable(const beast::error_code& error) {
  return error != beast::error::timeout && error != http::error::end_of_stream &&
         error != asio::error::connection_reset && error != asio::error::operation_aborted &&
         error != asio::error::eof && error != http::error::partial_message;
}

}  // namespace

// The acceptor opens, binds and listens in this constructor and throws if it can't, so
// local_endpoint() knows the port before start() is called.
HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& where, Api& api, Events& events)
    : io_(io), acceptor_(io, where), api_(api), events_(events) {}

void HttpServer::start() { asio::co_spawn(io_, accept_loop(), asio::detached); }

asio::awaitable<void> HttpServer::accept_loop() {
  while (!stopping_) {
    beast::error_code error;
    tcp::socket socket =
        co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      // Closing the acceptor in stop() ends the pending accept with an error, which leaves the
      // loop here.
      if (stopping_ || error == asio::error::operation_aborted) break;
      continue;  // out of descriptors and the like: the next may work
    }
    asio::co_spawn(io_, session(std::move(socket)), asio::detached);
  }
}

// Serves one connection, request after request, until an error, a stop or a response without
// keep-alive. The buffer lives outside the loop because a read may bring in the start of the next
// request, which must still be there for the next parser.
asio::awaitable<void> HttpServer::session(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code error;
  while (!stopping_) {
    // A parser takes a single message, so each request needs a new one with its limits set again.
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    stream.expires_after(kRequestTime);
    co_await http::async_read(stream, buffer, parser,
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      if (answerable(error)) {
        Response refusal = limit_response(error);
        refusal.keep_alive(false);
        stream.expires_after(kRequestTime);
        co_await http::async_write(stream, refusal,
                                   asio::redirect_error(asio::use_awaitable, error));
      }
      break;
    }
    // Counts a request from when it has been read whole until its response is written; finish()
    // waits for the count to reach 0. Each way out of the code below must lower it once.
    ++under_way_;
    Request request = parser.release();
    Answer answer;
    // An exception that left this coroutine would skip the decrement and drop the connection
    // without a reply.
    try {
      answer = co_await api_.handle(request);
    } catch (const std::exception& e) {
      answer.response =
          error_response(500, std::string("the server failed: ") + e.what(), request.version());
    }
    if (answer.events_class) {
      // A live stream has no end of its own, so it is taken off the count; otherwise finish()
      // would wait on it.
      --under_way_;
      co_await stream_events(stream, request, answer);
      break;
    }
    Response& response = answer.response;
    response.keep_alive(request.keep_alive() && !stopping_);
    // A HEAD response keeps the header fields it would have for a GET and loses just the body.
    if (request.method() == http::verb::head) {
      response.body().clear();
    }
    stream.expires_after(kRequestTime);
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    --under_way_;
    if (error || !response.keep_alive()) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, error);
}

// Sends the response head once, then loops: write what waits, sleep on the subscriber's timer,
// write again. The connection carries nothing else afterwards, as session() leaves its loop on
// return.
asio::awaitable<void> HttpServer::stream_events(beast::tcp_stream& stream, const Request& request,
                                                const Answer& answer) {
  beast::error_code error;
  http::response<http::empty_body> head{http::status::ok, request.version()};
  head.set(http::field::content_type, "text/event-stream");
  head.set(http::field::cache_control, "no-store");
  // add_common_headers takes a Response, whose body type differs from that of head, so the fields
  // are collected in a temporary one and copied over.
  Response for_headers;
  add_common_headers(for_headers, false);
  for (const auto& field : for_headers) head.set(field.name_string(), field.value());
  head.keep_alive(true);
  http::response_serializer<http::empty_body> serializer{head};
  stream.expires_after(kRequestTime);
  co_await http::async_write_header(stream, serializer,
                                    asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return;
  const std::shared_ptr<Subscriber> subscriber =
      events_.subscribe(*answer.events_class, co_await asio::this_coro::executor);
  subscriber->push(answer.first_event);
  asio::steady_timer gather(co_await asio::this_coro::executor);
  bool first = true;
  while (true) {
    // The events of a short while go out together: a busy class makes a
    // few writes a second per dashboard, not one per run.
    if (!first && !subscriber->waiting.empty() && !subscriber->closed) {
      gather.expires_after(kGatherTime);
      co_await gather.async_wait(asio::redirect_error(asio::use_awaitable, error));
    }
    first = false;
    while (!subscriber->waiting.empty()) {
      // What waits goes out in one write: under load, events gather while
      // the previous write is under way.
      std::string text;
      for (const std::string& event : subscriber->waiting) text += event;
      // Cleared before the write is awaited: events pushed while it is under way land in the empty
      // queue and go out on the next turn of this loop.
      subscriber->waiting.clear();
      stream.expires_after(kKeepAlive);
      co_await asio::async_write(stream, asio::buffer(text),
                                 asio::redirect_error(asio::use_awaitable, error));
      if (error) co_return;
    }
    // Tested after the queue is drained, so events queued before the close still go out.
    if (subscriber->closed || stopping_) co_return;
    // When the timer runs out undisturbed there is no error, and a keep-alive is queued. A
    // cancelled wait returns an error, and the loop goes back to look at the queue.
    subscriber->wake.expires_after(kKeepAlive);
    co_await subscriber->wake.async_wait(asio::redirect_error(asio::use_awaitable, error));
    if (!error) subscriber->waiting.push_back(": still here\n\n");
  }
}

void HttpServer::stop() {
  if (stopping_) return;
  // Set before the acceptor closes and the streams are closed, because their coroutines test it
  // when they resume.
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  events_.close_all();
  asio::co_spawn(io_, finish(), asio::detached);
}

// Looks at the count every 10 ms, so with 800 ms to finish it looks about 80 times at most.
// Stopping io_ at the end makes run() return even while idle connections still have a read
// pending.
asio::awaitable<void> HttpServer::finish() {
  asio::steady_timer timer(io_);
  const auto until = std::chrono::steady_clock::now() + kFinishTime;
  while (under_way_ > 0 && std::chrono::steady_clock::now() < until) {
    timer.expires_after(std::chrono::milliseconds(10));
    beast::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  io_.stop();
}

}  // namespace spredix::class_server
