// SPDX-License-Identifier: MIT
#include "class_server/start_up.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <cstdlib>

#include "class_server/qr_code.h"

namespace spredix::class_server {

namespace {

// Reads the command line into ServerOptions, looks for an IPv4 address on the network, and
// composes the text printed on start. These parts share no state: start_block shows the address
// and link it is given. Defaults come from ServerOptions, except the database path, which is built
// here from the environment. A relative XDG_DATA_HOME is ignored, and without HOME the path starts
// at the working directory.
std::string default_db() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/spredix/classes.sqlite";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/spredix/classes.sqlite";
}

// Needs the address in host byte order, so that the shifts leave its leading bits. With first
// bytes 172 and 20, host >> 20 is 172 * 16 + 1 = 2753, a match; second bytes from 16 to 31 give
// the same number.
bool is_private(std::uint32_t host) {
  return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) ||
         (host >> 16) == ((192u << 8) | 168u);
}

}  // namespace

std::string server_usage() {
  return "usage: spredix_class [--db FILE] [--listen ADDR:PORT] [--site DIR] [--programs DIR]\n"
         "  --db FILE           the classes' database (default "
         "$XDG_DATA_HOME/spredix/classes.sqlite)\n"
         "  --listen ADDR:PORT  where to take connections (default 0.0.0.0:8080; port 0: any "
         "free)\n"
         "  --site DIR          the built page to serve (default: the installed one)\n"
         "  --programs DIR      where spredix_en, spredix_nl and spredix_en_fast are\n"
         "                      (default: beside spredix_class)\n"
         "  --help, --version\n";
}

// Returns at the first bad argument with error set and the options read so far in place. --help
// and --version do not end the reading, so a bad option after them is still an error. A repeated
// option keeps its last value.
ServerOptionsParse parse_server_options(const std::vector<std::string>& arguments) {
  ServerOptionsParse out;
  ServerOptions& o = out.options;
  o.db = default_db();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--version") {
      o.version = true;
      continue;
    }
    std::string* target = name == "--db"         ? &o.db
                          : name == "--site"     ? &o.site
                          : name == "--programs" ? &o.programs
                                                 : nullptr;
    // --listen has no target because its value is split into two fields below.
    if (target == nullptr && name != "--listen") {
      out.error = "unknown option " + name;
      return out;
    }
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
      out.error = name + " needs a value";
      return out;
    }
    const std::string& value = arguments[++i];
    if (target != nullptr) {
      *target = value;
      continue;
    }
    // The last colon splits the value, as an IPv6 address has colons of its own: [::]:9000 gives
    // port 9000 and, without its brackets, the address ::.
    const std::size_t colon = value.rfind(':');
    unsigned port = 0;
    const char* end = value.data() + value.size();
    if (colon == std::string::npos ||
        std::from_chars(value.data() + colon + 1, end, port).ptr != end || port > 65535) {
      out.error = "--listen takes ADDR:PORT, not " + value;
      return out;
    }
    o.address = value.substr(0, colon);
    if (o.address.size() > 2 && o.address.front() == '[')
      o.address = o.address.substr(1, o.address.size() - 2);
    o.port = static_cast<unsigned short>(port);
  }
  return out;
}

std::optional<std::string> lan_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found, private_found;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface may be listed without an address, so null is tested before the family is read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_in in{};
    std::memcpy(&in, a->ifa_addr, sizeof in);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    if (!found) found = text;
    // The address is stored in network byte order, hence ntohl. A private address late in the list
    // still wins over a public one before it.
    if (!private_found && is_private(ntohl(in.sin_addr.s_addr))) private_found = text;
  }
  ::freeifaddrs(list);
  return private_found ? private_found : found;
}

std::string start_block(const std::string& students_address, const std::string& teacher_link) {
  std::string out = "SPREDIX class server\n";
  if (students_address.empty()) {
    out +=
        "students: none: the server listens on no network address besides loopback, "
        "so students' devices cannot reach it\n";
  } else {
    out += "students: " + students_address + "\n";
  }
  out += "teacher:  " + teacher_link + "\n";
  // The QR code holds the students' address alone, not the teacher's link. If the address does not
  // fit, qr_terminal returns an empty text and the block ends with the teacher's line.
  if (!students_address.empty()) out += qr_terminal(students_address);
  return out;
}

}  // namespace spredix::class_server
