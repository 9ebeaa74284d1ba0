// SPDX-License-Identifier: MIT
// The server's command line and what it prints on start.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace spredix::class_server {

struct ServerOptions {
  std::string db;  // the database file
  std::string address = "0.0.0.0";
  unsigned short port = 8080;
  std::string site;      // the built page's folder
  std::string programs;  // the folder of the three programs
  bool help = false, version = false;
};

struct ServerOptionsParse {
  ServerOptions options;
  std::string error;  // empty when the command line is valid
};

ServerOptionsParse parse_server_options(const std::vector<std::string>& arguments);
std::string server_usage();

// The machine's first IPv4 address on a network (not loopback), private
// ranges first; nothing when there is none.
std::optional<std::string> lan_address();

// The block printed on start.
std::string start_block(const std::string& students_address, const std::string& teacher_link);

}  // namespace spredix::class_server
