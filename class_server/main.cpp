// SPDX-License-Identifier: MIT
// spredix_class: the class server. See docs/class.md.
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "class_server/api.h"
#include "class_server/database.h"
#include "class_server/http_server.h"
#include "class_server/programs.h"
#include "class_server/secrets.h"
#include "class_server/site.h"
#include "class_server/start_up.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace spredix::class_server;

namespace {

// Starts the class server from its command line and runs it until SIGTERM or SIGINT. main handles
// the options that only print something and turns an exception into exit code 1; serve builds the
// parts, binds the port, prints the addresses and runs the io_context on the calling thread. The
// parts are locals of serve that are handed to one another, so the order of their declarations
// matters. Shutdown goes the other way: the io_context stops, the two pools are joined, and the
// scratch folder is removed last.
constexpr unsigned kWorkers = 2;  // threads that run the programs

// On Linux /proc/self/exe links to the running binary. If it can't be read, the current folder
// stands in.
fs::path own_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

// The installed page, else the build's.
std::string default_site() {
  for (const char* folder : {SPREDIX_INSTALLED_SITE, SPREDIX_BUILD_SITE}) {
    std::error_code error;
    if (fs::is_regular_file(fs::path(folder) / "index.html", error)) return folder;
  }
  return {};
}

// A scratch folder of this process for the programs' files.
fs::path scratch_folder() {
  // A relative TMPDIR is ignored in favour of /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/spredix_class.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable data,
  // and creates the folder for this user alone.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  return pattern;
}

// An IPv6 address needs brackets before a port can follow: ::1 with port 8080 has to read
// [::1]:8080.
std::string host_text(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

int serve(const ServerOptions& o) {
  std::error_code made;
  // A bare file name such as class.db has no parent path, so there is no folder to create.
  if (fs::path(o.db).has_parent_path()) fs::create_directories(fs::path(o.db).parent_path(), made);
  Database database(o.db);
  const Site site(o.site.empty() ? default_site() : o.site);
  if (site.folder().empty())
    std::cerr << "spredix_class: no built page to serve (tools/web.sh build, or --site DIR)\n";
  const fs::path scratch = scratch_folder();
  const fs::path programs_folder = o.programs.empty() ? own_folder() : fs::path(o.programs);
  // The build has the checkers beside the programs, the package in its
  // own folder.
  std::error_code none;
  const fs::path checkers = fs::exists(programs_folder / "spredix_en_check", none)
                                ? programs_folder
                                : fs::path(SPREDIX_INSTALLED_CHECKERS);
  Programs programs(programs_folder, checkers, scratch);
  // Checked before the port is bound or a thread pool started, so a server that couldn't check
  // runs does not come up.
  if (const std::string missing = programs.missing(); !missing.empty()) {
    std::cerr << "spredix_class: " << missing << "\n";
    return 1;
  }

  asio::io_context io(1);
  asio::thread_pool workers(kWorkers);
  Events events;
  const asio::ip::tcp::endpoint where(asio::ip::make_address(o.address), o.port);
  const std::string secret = random_token();
  const std::optional<std::string> lan = lan_address();
  const bool any_address = where.address().is_unspecified();
  Database run_writer(o.db);
  // With a single thread, tasks posted to this pool run one after another.
  asio::thread_pool writer_thread(1);
  Api api(
      ApiSetup{database, programs, workers, run_writer, writer_thread, events, site, {}, secret});
  // The server binds at once: the addresses printed name the port taken
  // (--listen ADDR:0).
  HttpServer server(io, where, api, events);
  // Asked of the bound socket rather than taken from o.port, which may be 0 to let the system
  // choose.
  const unsigned short port = server.local_endpoint().port();
  const std::string students_host = any_address ? (lan ? *lan : "") : o.address;
  const std::string students =
      students_host.empty() || where.address().is_loopback()
          ? std::string()
          : "http://" + host_text(students_host) + ":" + std::to_string(port) + "/";
  api.set_students_address(students);
  // The teacher may sit at this machine, so here loopback serves when no LAN address is found.
  const std::string teacher_host = any_address ? (lan ? *lan : "127.0.0.1") : host_text(o.address);
  std::cout << start_block(students, "http://" + teacher_host + ":" + std::to_string(port) +
                                         "/teacher?secret=" + secret)
            << "listening on " << host_text(server.local_endpoint().address().to_string()) << ":"
            << port << std::endl;

  asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (!error) server.stop();
  });
  // This only queues the accept loop; nothing is accepted until io.run() below, which blocks until
  // finish() stops the io_context.
  server.start();
  io.run();
  // Jobs already given to the pool are waited for before the scratch folder goes, because programs
  // they start keep their files there.
  workers.join();
  writer_thread.join();
  fs::remove_all(scratch, made);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a checker process that has ended would otherwise kill the server. With the signal
  // ignored, the write fails and Checker::send returns false.
  std::signal(SIGPIPE, SIG_IGN);
  const ServerOptionsParse parsed =
      parse_server_options(std::vector<std::string>(argv + 1, argv + argc));
  // Exit code 2 marks a bad command line, while 1 is for a server that failed to start or run.
  if (!parsed.error.empty()) {
    std::cerr << "spredix_class: " << parsed.error << "\n" << server_usage();
    return 2;
  }
  if (parsed.options.help) {
    std::cout << server_usage();
    return 0;
  }
  if (parsed.options.version) {
    std::cout << "spredix_class " << SPREDIX_VERSION << "\n";
    return 0;
  }
  try {
    return serve(parsed.options);
  } catch (const std::exception& e) {
    std::cerr << "spredix_class: " << e.what() << "\n";
    return 1;
  }
}
