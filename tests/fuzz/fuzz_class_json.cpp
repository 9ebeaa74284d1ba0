// SPDX-License-Identifier: MIT
// The class server's request bodies on arbitrary bytes: the JSON read with
// its depth limit, then a run's, an experiment's and a nickname's checks.
// None may crash or hang, a refusal is one line, and what is taken keeps
// the limits it was checked against.
#include <cstdint>
#include <string>
#include <string_view>

#include "class_server/experiment.h"
#include "class_server/json_body.h"
#include "class_server/names.h"
#include "class_server/run_body.h"
#include "tests/fuzz/fuzz_support.h"

namespace spredix::fuzz {
namespace {

using class_server::kLongestNickname;

void check_one_line(const std::string& error, std::string_view input) {
  SPREDIX_FUZZ_CHECK(error.find('\n') == std::string::npos, shown(input));
}

void fuzz_body(std::string_view input) {
  const class_server::JsonBody body = class_server::parse_json_body(input);
  check_one_line(body.error, input);
  if (!body.error.empty()) return;
  SPREDIX_FUZZ_CHECK(body.value.is_object(), shown(input));
  const class_server::RunBody run = class_server::check_run_body(body.value);
  check_one_line(run.error, input);
  if (run.error.empty()) {
    SPREDIX_FUZZ_CHECK(run.id.size() == 36, shown(input));
    for (int choice : {1, 2})
      check_one_line(class_server::check_figures(run.figures, choice), input);
  }
  const class_server::ExperimentCheck experiment = class_server::experiment_from_json(body.value);
  check_one_line(experiment.error, input);
  if (experiment.error.empty()) {
    const class_server::Experiment& e = experiment.experiment;
    SPREDIX_FUZZ_CHECK(e.nx >= 10 && e.nx <= 200 && e.ny >= 5 && e.ny <= 150, shown(input));
    SPREDIX_FUZZ_CHECK(e.choice == 1 ? e.density > 0 && e.density <= 10
                                     : e.distance >= 1 && e.distance <= std::min(e.nx, e.ny),
                       shown(input));
  }
  const auto nickname = body.value.find("nickname");
  if (nickname != body.value.end() && nickname->is_string()) {
    const class_server::NameCheck name =
        class_server::check_name(nickname->get<std::string>(), kLongestNickname, "nickname");
    check_one_line(name.error, input);
    if (name.error.empty()) {
      SPREDIX_FUZZ_CHECK(!name.name.empty() && name.name.size() <= kLongestNickname * 4,
                         shown(input));
      SPREDIX_FUZZ_CHECK(name.name.find_first_of("<>&\"'`") == std::string::npos, shown(input));
    }
  }
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spredix::fuzz::fuzz_body(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
