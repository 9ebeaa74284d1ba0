// SPDX-License-Identifier: MIT
#include "platform/web/batch_worker_link.h"

#include <emscripten.h>

// clang-format off

// The worker's hook (Module.spredixBatchTick): 0 go on, 1 go on after a
// turn of the worker's event loop, 2 stop.
EM_JS(int, spredix_batch_tick, (double done, double runs), {
  var tick = Module["spredixBatchTick"];
  return tick ? tick(done, runs) : 0;
});

// One turn of the worker's event loop: its messages are handled, then the
// batch goes on (a message to itself, which no timer clamping slows down).
EM_ASYNC_JS(void, spredix_batch_yield, (), {
  await new Promise(function(resolve) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function() {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });
});

// clang-format on

namespace spredix {

namespace {

enum Tick { kGoOn = 0, kYield = 1, kStop = 2 };

}  // namespace

bool web_batch_between_runs(std::uint32_t done, std::uint32_t runs) {
  int tick = spredix_batch_tick(done, runs);
  if (tick == kYield) {
    spredix_batch_yield();
    tick = spredix_batch_tick(done, runs);
  }
  return tick == kStop;
}

}  // namespace spredix
