// SPDX-License-Identifier: MIT
// The class server's requests: the API of docs/class.md, the teacher's
// link and the page's files. Runs on the server's io thread; the programs
// that check runs and make summaries run on the worker pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "class_server/database.h"
#include "class_server/events.h"
#include "class_server/programs.h"
#include "class_server/site.h"

namespace spredix::class_server {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// What a request gets: an answer, or (for the live events) the class whose
// stream the connection turns into, with the stream's first event.
struct Answer {
  Response response;
  std::optional<std::int64_t> events_class;
  std::string first_event;
};

struct ApiSetup {
  Database& database;  // the io thread's
  Programs& programs;
  boost::asio::thread_pool& workers;
  // The runs, the bulk of the writes, are committed by a thread of their
  // own on a connection of its own.
  Database& run_writer;
  boost::asio::thread_pool& writer_thread;
  Events& events;
  const Site& site;
  std::string students_address;  // empty: no LAN address
  std::string teacher_secret;    // the link's; only its hash is stored
};

// The headers every answer carries.
void add_common_headers(Response& response, bool page_file);
Response error_response(unsigned status, const std::string& reason, unsigned version);

class Api {
 public:
  explicit Api(ApiSetup setup);
  boost::asio::awaitable<Answer> handle(const Request& request);
  void set_students_address(std::string address) { s_.students_address = std::move(address); }

  // A student may send this many runs a second.
  static constexpr int kRunsPerSecond = 2;
  static constexpr std::size_t kMostExperiments = 8;

 private:
  class Call;
  friend class Call;
  ApiSetup s_;
  // Per student: the times of its latest run requests.
  std::map<std::int64_t, std::deque<std::chrono::steady_clock::time_point>> recent_runs_;
  // Summaries and charts per class, experiment and kind, kept while the
  // class's runs stay the same.
  struct Kept {
    long long version;
    Summary summary;
  };
  std::map<std::string, Kept> kept_;
  std::map<std::int64_t, long long> versions_;  // per class: changed runs
};

}  // namespace spredix::class_server
