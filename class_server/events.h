// SPDX-License-Identifier: MIT
// The live events of each class (Server-Sent Events): every change is
// queued on every open dashboard of that class at once, and each
// dashboard's connection writes its queue as soon as it can.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace spredix::class_server {

class Subscriber {
 public:
  explicit Subscriber(const boost::asio::any_io_executor& executor) : wake(executor) {}
  // A dashboard that reads nothing while this many events wait is cut off.
  static constexpr std::size_t kMostWaiting = 1000;
  void push(std::string text);
  void close();

  std::deque<std::string> waiting;
  boost::asio::steady_timer wake;  // cancelled when there is something to do
  bool closed = false;
};

class Events {
 public:
  std::shared_ptr<Subscriber> subscribe(std::int64_t class_id,
                                        const boost::asio::any_io_executor& executor);
  void publish(std::int64_t class_id, const std::string& event, const nlohmann::json& data);
  // The class ended: its dashboards get `end` and their streams close.
  void end(std::int64_t class_id);
  void close_all();
  std::size_t open_count() const;

 private:
  std::map<std::int64_t, std::vector<std::weak_ptr<Subscriber>>> by_class_;
};

// One event as the stream carries it.
std::string event_text(const std::string& event, const nlohmann::json& data);

}  // namespace spredix::class_server
