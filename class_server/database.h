// SPDX-License-Identifier: MIT
// The server's one SQLite file: classes, their experiments, students and
// runs. One connection, used by the server's one io thread only; every
// write is one transaction, committed to disk (WAL, synchronous=FULL)
// before the call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "class_server/experiment.h"

struct sqlite3;
struct sqlite3_stmt;

namespace spredix::class_server {

// The schema's version in PRAGMA user_version; an older file is migrated.
inline constexpr int kSchemaVersion = 2;

// A failure of the database; `storage` when the file cannot be written
// (full disk, read-only file, I/O error), as opposed to a refused row.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message);
  int code() const { return code_; }
  bool storage() const;
  bool constraint() const;

 private:
  int code_;
};

struct ClassRow {
  std::int64_t id = 0;
  std::string code, name;
  bool open = true, hide_nicknames = false;
  std::int64_t made = 0;
};

struct ExperimentRow {
  int index = 0;
  Experiment experiment;
  bool removed = false;
  long long runs = 0;  // not removed
};

struct StudentRow {
  std::int64_t id = 0, class_id = 0;
  int number = 0;  // in the class, from 1, for hidden nicknames
  std::string nickname;
  std::int64_t joined = 0;
  bool left = false;
  long long runs = 0;
};

struct RunRow {
  std::string id;
  std::int64_t class_id = 0, student_id = 0;
  int experiment = 0;
  std::uint32_t seed = 0;
  std::int64_t received = 0;  // ms since the epoch, the server's clock
  std::string figures;        // JSON: the batch's CSV columns of the run
  std::string csv_row;        // the batch's CSV row, columns across scales included
  std::string sums;           // the run's exact sums (--sums)
  std::string request;        // what the page sent, to tell a retry from a clash
  bool removed = false;
};

class Database {
 public:
  // Opens (making it when needed) and migrates the file; throws
  // DatabaseError.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  int schema_version();
  std::string integrity();  // "ok" when PRAGMA integrity_check finds nothing

  void set_teacher_secret(const std::string& hash);
  bool is_teacher_secret(const std::string& hash);
  void add_teacher_session(const std::string& hash, std::int64_t now);
  bool is_teacher_session(const std::string& hash);

  bool code_taken(const std::string& code);
  long long class_count();
  std::int64_t add_class(const std::string& code, const std::string& name,
                         const std::vector<Experiment>& experiments, std::int64_t now);
  std::optional<ClassRow> class_by_code(const std::string& code);
  std::optional<ClassRow> class_by_id(std::int64_t id);
  std::vector<ClassRow> classes();
  void update_class(const ClassRow& row);  // name, open, hide_nicknames
  // Deletes the class and all of its rows, then vacuums and checkpoints
  // the file so that none of them can be read back from it.
  void end_class(std::int64_t class_id);

  std::vector<ExperimentRow> experiments(std::int64_t class_id);
  int add_experiment(std::int64_t class_id, const Experiment& experiment);
  void set_experiment_removed(std::int64_t class_id, int index, bool removed);

  // Nothing when the nickname is taken in the class.
  std::optional<StudentRow> add_student(std::int64_t class_id, const std::string& nickname,
                                        const std::string& token_hash, std::int64_t now);
  std::optional<StudentRow> student_by_token(const std::string& token_hash);
  std::optional<StudentRow> student_by_id(std::int64_t id);
  std::vector<StudentRow> students(std::int64_t class_id);
  void remove_token(std::int64_t student_id);

  std::optional<RunRow> run_by_id(const std::string& id);
  bool seed_taken(std::int64_t class_id, int experiment, std::uint32_t seed);
  // Throws DatabaseError (a constraint when the id or the seed is there).
  void add_run(const RunRow& run);
  // In the class's order: the server's time, then the id. experiment -1:
  // all of them.
  std::vector<RunRow> runs(std::int64_t class_id, int experiment, bool with_removed);
  void set_run_removed(const std::string& id, bool removed);
  long long runs_of_student(std::int64_t student_id);

 private:
  class Statement;
  sqlite3* db_ = nullptr;
  void execute(const char* sql);
  void migrate();
};

}  // namespace spredix::class_server
