// SPDX-License-Identifier: MIT
#include "class_server/events.h"

#include <algorithm>

namespace spredix::class_server {

// Fans a class's events out to its subscribers through a queue each. publish() formats an event
// once and pushes the text to the subscribers still alive; a push or a close cancels the wake
// timer so that whoever waits on it can look at waiting and closed. Events holds only weak
// pointers, so a stream lasts as long as its owner keeps the subscriber.
void Subscriber::push(std::string text) {
  if (closed) return;
  // With 1000 texts waiting, the next one is dropped and closes the subscriber.
  if (waiting.size() >= kMostWaiting) {
    close();
    return;
  }
  waiting.push_back(std::move(text));
  wake.cancel();
}

void Subscriber::close() {
  closed = true;
  wake.cancel();
}

std::string event_text(const std::string& event, const nlohmann::json& data) {
  // Compact JSON escapes line breaks, so the data fits one line; invalid UTF-8 is replaced instead
  // of throwing.
  return "event: " + event +
         "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

std::shared_ptr<Subscriber> Events::subscribe(std::int64_t class_id,
                                              const boost::asio::any_io_executor& executor) {
  auto subscriber = std::make_shared<Subscriber>(executor);
  auto& list = by_class_[class_id];
  // Expired entries are cleared here, when the class gains a subscriber.
  std::erase_if(list, [](const std::weak_ptr<Subscriber>& s) { return s.expired(); });
  list.push_back(subscriber);
  return subscriber;
}

void Events::publish(std::int64_t class_id, const std::string& event, const nlohmann::json& data) {
  const auto found = by_class_.find(class_id);
  if (found == by_class_.end()) return;
  const std::string text = event_text(event, data);
  for (const auto& weak : found->second) {
    if (const auto subscriber = weak.lock()) subscriber->push(text);
  }
}

void Events::end(std::int64_t class_id) {
  publish(class_id, "end", nlohmann::json::object());
  const auto found = by_class_.find(class_id);
  if (found == by_class_.end()) return;
  for (const auto& weak : found->second) {
    // Set after publishing, because push() ignores a closed subscriber and `end` would be lost.
    if (const auto subscriber = weak.lock()) subscriber->closed = true;
  }
  by_class_.erase(found);
}

void Events::close_all() {
  for (auto& [id, list] : by_class_) {
    for (const auto& weak : list) {
      if (const auto subscriber = weak.lock()) subscriber->close();
    }
  }
  by_class_.clear();
}

std::size_t Events::open_count() const {
  std::size_t count = 0;
  for (const auto& [id, list] : by_class_)
    count += static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& s) { return !s.expired(); }));
  return count;
}

}  // namespace spredix::class_server
