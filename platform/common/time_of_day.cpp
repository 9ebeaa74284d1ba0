// SPDX-License-Identifier: MIT
#include "platform/common/time_of_day.h"

#include <chrono>
#include <ctime>

namespace spredix {

double local_time_of_day() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  const auto t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ms % 1000) / 1000.0;
}

}  // namespace spredix
