// SPDX-License-Identifier: MIT
#include "class_server/database.h"

#include <sqlite3.h>

#include <array>

namespace spredix::class_server {

DatabaseError::DatabaseError(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

// The low byte of an extended code is its primary code, so variants land in the same case:
// SQLITE_IOERR_WRITE is 778, and 778 & 0xFF is 10, SQLITE_IOERR. A busy or locked database counts
// as storage too.
bool DatabaseError::storage() const {
  switch (code_ & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return true;
    default: return false;
  }
}

// Covers the unique, primary key and foreign key variants alike: SQLITE_CONSTRAINT_UNIQUE is 2067,
// and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
bool DatabaseError::constraint() const { return (code_ & 0xFF) == SQLITE_CONSTRAINT; }

namespace {

// Each step takes the file from one version to the next; a new file takes
// them all.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    // 1: classes, experiments, students, runs, the teacher's hashes.
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE teacher_sessions(hash TEXT PRIMARY KEY, made INTEGER NOT NULL);
CREATE TABLE classes(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  open INTEGER NOT NULL, made INTEGER NOT NULL);
CREATE TABLE experiments(class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL, program TEXT NOT NULL, choice INTEGER NOT NULL, nx INTEGER NOT NULL,
  ny INTEGER NOT NULL, density REAL NOT NULL, distance INTEGER NOT NULL,
  removed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(class_id, idx));
CREATE TABLE students(id INTEGER PRIMARY KEY,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  number INTEGER NOT NULL, nickname TEXT NOT NULL, token_hash TEXT UNIQUE,
  joined INTEGER NOT NULL, UNIQUE(class_id, nickname));
CREATE TABLE runs(id TEXT PRIMARY KEY,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  experiment INTEGER NOT NULL, seed INTEGER NOT NULL, received INTEGER NOT NULL,
  figures TEXT NOT NULL, csv_row TEXT NOT NULL, sums TEXT NOT NULL, request TEXT NOT NULL,
  UNIQUE(class_id, experiment, seed));
)sql",
    // 2: nicknames hidden on the projector, runs removed (and restored) by
    // the teacher.
    R"sql(
ALTER TABLE classes ADD COLUMN hide_nicknames INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN removed INTEGER NOT NULL DEFAULT 0;
CREATE INDEX runs_in_order ON runs(class_id, experiment, removed, received, id);
CREATE INDEX runs_by_student ON runs(student_id, removed);
)sql",
};

}  // namespace

// A prepared statement, bound by position from 1, finalized on leaving.
class Database::Statement {
 public:
  // Compiles only the first statement in the text; SQL with several goes through execute(). When
  // preparing fails, SQLite leaves statement_ null, so nothing is left to finalize although the
  // destructor does not run.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The binds return the statement so that calls can be chained up to step(). A plain int or bool
  // would be ambiguous between the integer and double overloads, which is why callers write
  // std::int64_t{...}.
  Statement& bind(int i, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, i, value));
    return *this;
  }
  Statement& bind(int i, double value) {
    check(sqlite3_bind_double(statement_, i, value));
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call.
  Statement& bind(int i, const std::string& value) {
    check(sqlite3_bind_text(statement_, i, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there to read.
  bool step() {
    // Inserts, updates and deletes without returned rows finish on the first step and give false;
    // a refused row or a lock shows up here as an exception. The column readers below are
    // meaningful only after a step that gave true.
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) fail();
    return false;
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  double real(int column) { return sqlite3_column_double(statement_, column); }
  std::string text(int column) {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. An SQL NULL becomes an empty string.
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() {
    throw DatabaseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

namespace {

// A transaction that rolls back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so what a method reads inside the transaction
  // cannot be changed by another connection before its own write. If the lock cannot be had, the
  // constructor throws and there is nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored because a destructor must not throw, often while another exception is
    // already on its way.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    run("COMMIT");
    // Set only after COMMIT succeeded; a failed commit throws with done_ still false, so the
    // destructor rolls back.
    done_ = true;
  }

 private:
  void run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw DatabaseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace

Database::Database(const std::string& path) {
  const int opened =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and that handle holds the message
    // and must still be closed. The message is copied first because closing frees it; a null
    // handle means that no memory could be had for one.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(opened, path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A lock held by another connection is waited for up to 200 ms before a call fails with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 200);
  execute("PRAGMA journal_mode=WAL");
  // Deleted rows are overwritten with zeros, so an ended class leaves
  // nothing in free pages either.
  execute("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON");
  migrate();
}

Database::~Database() { sqlite3_close(db_); }

// Runs one or more statements and ignores their rows. The message belongs to SQLite's allocator,
// so it is copied and freed before the throw.
void Database::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    throw DatabaseError(sqlite3_extended_errcode(db_), text);
  }
}

int Database::schema_version() {
  Statement s(db_, "PRAGMA user_version");
  s.step();
  return static_cast<int>(s.integer(0));
}

// Brings the file up to kSchemaVersion one step at a time. A new file has user_version 0 and runs
// kMigrations[0] and [1]; a file at version 1 runs only [1] and ends at 2. An applied step is not
// run again, so a schema change needs a new entry and a higher kSchemaVersion.
void Database::migrate() {
  const int version = schema_version();
  if (version > kSchemaVersion) {
    // SQLITE_MISMATCH is neither a storage nor a constraint code, so both tests on the error give
    // false.
    throw DatabaseError(SQLITE_MISMATCH, "the database is of a newer version (" +
                                             std::to_string(version) + ") than this program's (" +
                                             std::to_string(kSchemaVersion) + ")");
  }
  for (int step = version; step < kSchemaVersion; ++step) {
    // The tables and the version number change in the same transaction: a step that fails leaves
    // the file at its previous version, ready to be tried again.
    Transaction t(db_);
    execute(kMigrations[static_cast<std::size_t>(step)]);
    execute(("PRAGMA user_version=" + std::to_string(step + 1)).c_str());
    t.commit();
  }
}

std::string Database::integrity() {
  Statement s(db_, "PRAGMA integrity_check");
  // The check can report several problems, one per row; rows "a" and "b" come out as "a; b".
  std::string out;
  while (s.step()) out += (out.empty() ? "" : "; ") + s.text(0);
  return out;
}

void Database::set_teacher_secret(const std::string& hash) {
  // The key is the primary key, so REPLACE overwrites the earlier hash and the previous secret
  // stops matching.
  Statement(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('teacher_secret', ?)")
      .bind(1, hash)
      .step();
}

bool Database::is_teacher_secret(const std::string& hash) {
  Statement s(db_, "SELECT 1 FROM meta WHERE key = 'teacher_secret' AND value = ?");
  return s.bind(1, hash).step();
}

void Database::add_teacher_session(const std::string& hash, std::int64_t now) {
  Statement(db_, "INSERT INTO teacher_sessions(hash, made) VALUES(?, ?)")
      .bind(1, hash)
      .bind(2, now)
      .step();
}

bool Database::is_teacher_session(const std::string& hash) {
  Statement s(db_, "SELECT 1 FROM teacher_sessions WHERE hash = ?");
  return s.bind(1, hash).step();
}

bool Database::code_taken(const std::string& code) {
  Statement s(db_, "SELECT 1 FROM classes WHERE code = ?");
  return s.bind(1, code).step();
}

long long Database::class_count() {
  Statement s(db_, "SELECT count(*) FROM classes");
  // An aggregate without GROUP BY gives one row even for an empty table, so the result of step()
  // need not be tested.
  s.step();
  return s.integer(0);
}

namespace {

// class_row() reads these columns by position; a change of their order here must be made there
// too.
constexpr const char* kClassColumns =
    "SELECT id, code, name, open, hide_nicknames, made FROM classes";

}  // namespace

std::int64_t Database::add_class(const std::string& code, const std::string& name,
                                 const std::vector<Experiment>& experiments, std::int64_t now) {
  Transaction t(db_);
  Statement(db_, "INSERT INTO classes(code, name, open, made) VALUES(?, ?, 1, ?)")
      .bind(1, code)
      .bind(2, name)
      .bind(3, now)
      .step();
  // Read before the loop, since the inserts in add_experiment() change the connection's last
  // rowid.
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  // Runs inside this transaction, so a refused experiment takes the class row back with it.
  for (const Experiment& e : experiments) add_experiment(id, e);
  t.commit();
  return id;
}

namespace {

// A template because Database::Statement is private: a free function cannot name it, but can have
// it deduced.
template <class Statement>
ClassRow class_row(Statement& s) {
  return {s.integer(0), s.text(1), s.text(2), s.integer(3) != 0, s.integer(4) != 0, s.integer(5)};
}

}  // namespace

std::optional<ClassRow> Database::class_by_code(const std::string& code) {
  Statement s(db_, (std::string(kClassColumns) + " WHERE code = ?").c_str());
  if (!s.bind(1, code).step()) return std::nullopt;
  return class_row(s);
}

std::optional<ClassRow> Database::class_by_id(std::int64_t id) {
  Statement s(db_, (std::string(kClassColumns) + " WHERE id = ?").c_str());
  if (!s.bind(1, id).step()) return std::nullopt;
  return class_row(s);
}

std::vector<ClassRow> Database::classes() {
  Statement s(db_, (std::string(kClassColumns) + " ORDER BY id").c_str());
  std::vector<ClassRow> out;
  while (s.step()) out.push_back(class_row(s));
  return out;
}

// The code and the creation time in the row are not written. An unknown id changes nothing and
// raises no error.
void Database::update_class(const ClassRow& row) {
  Statement(db_, "UPDATE classes SET name = ?, open = ?, hide_nicknames = ? WHERE id = ?")
      .bind(1, row.name)
      .bind(2, std::int64_t{row.open})
      .bind(3, std::int64_t{row.hide_nicknames})
      .bind(4, row.id)
      .step();
}

// Deleting the class row is enough, as the foreign keys cascade to its experiments, students and
// runs.
void Database::end_class(std::int64_t class_id) {
  {
    // The inner block ends the transaction first, because VACUUM cannot run inside one.
    Transaction t(db_);
    Statement(db_, "DELETE FROM classes WHERE id = ?").bind(1, class_id).step();
    t.commit();
  }
  execute("VACUUM");
  // In WAL mode the vacuumed pages land in the log first; this step copies them into the main file
  // and cuts the log to zero length, so it has to follow VACUUM.
  execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Removed experiments are listed too, with their flag set; the count beside each leaves out
// removed runs.
std::vector<ExperimentRow> Database::experiments(std::int64_t class_id) {
  Statement s(db_,
              "SELECT idx, program, choice, nx, ny, density, distance, removed,"
              " (SELECT count(*) FROM runs r WHERE r.class_id = e.class_id AND"
              "  r.experiment = e.idx AND r.removed = 0)"
              " FROM experiments e WHERE class_id = ? ORDER BY idx");
  s.bind(1, class_id);
  std::vector<ExperimentRow> out;
  while (s.step()) {
    ExperimentRow row;
    row.index = static_cast<int>(s.integer(0));
    row.experiment = {s.text(1),
                      static_cast<int>(s.integer(2)),
                      static_cast<int>(s.integer(3)),
                      static_cast<int>(s.integer(4)),
                      s.real(5),
                      static_cast<int>(s.integer(6))};
    row.removed = s.integer(7) != 0;
    row.runs = s.integer(8);
    out.push_back(row);
  }
  return out;
}

int Database::add_experiment(std::int64_t class_id, const Experiment& e) {
  // Indexes count from 0 in each class: with no rows max(idx) + 1 is NULL and coalesce gives 0,
  // and with a highest index of 2 the next is 3. Removed experiments keep their rows, so their
  // indexes are not handed out again.
  Statement next(db_, "SELECT coalesce(max(idx) + 1, 0) FROM experiments WHERE class_id = ?");
  next.bind(1, class_id).step();
  const auto index = static_cast<int>(next.integer(0));
  Statement(db_,
            "INSERT INTO experiments(class_id, idx, program, choice, nx, ny, density, distance)"
            " VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, class_id)
      .bind(2, std::int64_t{index})
      .bind(3, e.program)
      .bind(4, std::int64_t{e.choice})
      .bind(5, std::int64_t{e.nx})
      .bind(6, std::int64_t{e.ny})
      .bind(7, e.density)
      .bind(8, std::int64_t{e.distance})
      .step();
  return index;
}

// Only sets a flag; the experiment's runs stay, and passing false brings it back.
void Database::set_experiment_removed(std::int64_t class_id, int index, bool removed) {
  Statement(db_, "UPDATE experiments SET removed = ? WHERE class_id = ? AND idx = ?")
      .bind(1, std::int64_t{removed})
      .bind(2, class_id)
      .bind(3, std::int64_t{index})
      .step();
}

namespace {

// The sixth column is true once the token is gone and becomes StudentRow::left; the last counts
// the student's runs that are not removed. student_row() depends on this order.
constexpr const char* kStudentColumns =
    "SELECT id, class_id, number, nickname, joined, token_hash IS NULL,"
    " (SELECT count(*) FROM runs r WHERE r.student_id = s.id AND r.removed = 0) FROM students s";

template <class Statement>
StudentRow student_row(Statement& s) {
  return {s.integer(0),      s.integer(1), static_cast<int>(s.integer(2)), s.text(3), s.integer(4),
          s.integer(5) != 0, s.integer(6)};
}

}  // namespace

std::optional<StudentRow> Database::add_student(std::int64_t class_id, const std::string& nickname,
                                                const std::string& token_hash, std::int64_t now) {
  Transaction t(db_);
  // Looking first turns a taken nickname into an empty result instead of a constraint error. The
  // early return leaves the transaction uncommitted, so it rolls back.
  if (Statement(db_, "SELECT 1 FROM students WHERE class_id = ? AND nickname = ?")
          .bind(1, class_id)
          .bind(2, nickname)
          .step())
    return std::nullopt;
  // ?1 is used twice but bound once. The number is the class's highest plus one: 1 for the first
  // student, 4 after 1, 2 and 3.
  Statement(db_,
            "INSERT INTO students(class_id, number, nickname, token_hash, joined) VALUES(?1,"
            " (SELECT coalesce(max(number), 0) + 1 FROM students WHERE class_id = ?1), ?2, ?3, ?4)")
      .bind(1, class_id)
      .bind(2, nickname)
      .bind(3, token_hash)
      .bind(4, now)
      .step();
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  t.commit();
  // Read back so that the caller gets the number that the insert worked out.
  return student_by_id(id);
}

std::optional<StudentRow> Database::student_by_token(const std::string& token_hash) {
  Statement s(db_, (std::string(kStudentColumns) + " WHERE token_hash = ?").c_str());
  if (!s.bind(1, token_hash).step()) return std::nullopt;
  return student_row(s);
}

std::optional<StudentRow> Database::student_by_id(std::int64_t id) {
  Statement s(db_, (std::string(kStudentColumns) + " WHERE id = ?").c_str());
  if (!s.bind(1, id).step()) return std::nullopt;
  return student_row(s);
}

std::vector<StudentRow> Database::students(std::int64_t class_id) {
  Statement s(db_, (std::string(kStudentColumns) + " WHERE class_id = ? ORDER BY id").c_str());
  s.bind(1, class_id);
  std::vector<StudentRow> out;
  while (s.step()) out.push_back(student_row(s));
  return out;
}

// The student's row and runs stay, so the nickname remains taken. NULL equals no value in SQL, so
// student_by_token() no longer finds the student, and the UNIQUE column accepts many NULLs.
void Database::remove_token(std::int64_t student_id) {
  Statement(db_, "UPDATE students SET token_hash = NULL WHERE id = ?").bind(1, student_id).step();
}

namespace {

// run_row() reads these by position. Seeds are stored as 64-bit integers, so the full unsigned
// 32-bit range survives the trip.
constexpr const char* kRunColumns =
    "SELECT id, class_id, student_id, experiment, seed, received, figures, csv_row, sums,"
    " request, removed FROM runs";

template <class Statement>
RunRow run_row(Statement& s) {
  return {s.text(0),
          s.integer(1),
          s.integer(2),
          static_cast<int>(s.integer(3)),
          static_cast<std::uint32_t>(s.integer(4)),
          s.integer(5),
          s.text(6),
          s.text(7),
          s.text(8),
          s.text(9),
          s.integer(10) != 0};
}

}  // namespace

std::optional<RunRow> Database::run_by_id(const std::string& id) {
  Statement s(db_, (std::string(kRunColumns) + " WHERE id = ?").c_str());
  if (!s.bind(1, id).step()) return std::nullopt;
  return run_row(s);
}

// Removed runs count as well, matching the table's UNIQUE(class_id, experiment, seed), which does
// not look at the removed flag.
bool Database::seed_taken(std::int64_t class_id, int experiment, std::uint32_t seed) {
  Statement s(db_, "SELECT 1 FROM runs WHERE class_id = ? AND experiment = ? AND seed = ?");
  return s.bind(1, class_id).bind(2, std::int64_t{experiment}).bind(3, std::int64_t{seed}).step();
}

// The removed flag of the given row is not written; a new run starts with the column's default of
// 0.
void Database::add_run(const RunRow& r) {
  Transaction t(db_);
  Statement(db_,
            "INSERT INTO runs(id, class_id, student_id, experiment, seed, received, figures,"
            " csv_row, sums, request) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, r.id)
      .bind(2, r.class_id)
      .bind(3, r.student_id)
      .bind(4, std::int64_t{r.experiment})
      .bind(5, std::int64_t{r.seed})
      .bind(6, r.received)
      .bind(7, r.figures)
      .bind(8, r.csv_row)
      .bind(9, r.sums)
      .bind(10, r.request)
      .step();
  t.commit();
}

std::vector<RunRow> Database::runs(std::int64_t class_id, int experiment, bool with_removed) {
  // A negative ?2 switches the experiment filter off, and a true ?3 lets removed runs through. The
  // id settles the order of runs received in the same millisecond.
  Statement s(db_, (std::string(kRunColumns) +
                    " WHERE class_id = ?1 AND (?2 < 0 OR experiment = ?2) AND (?3 OR removed = 0)"
                    " ORDER BY received, id")
                       .c_str());
  s.bind(1, class_id).bind(2, std::int64_t{experiment}).bind(3, std::int64_t{with_removed});
  std::vector<RunRow> out;
  while (s.step()) out.push_back(run_row(s));
  return out;
}

// Hides or restores the run without deleting it, so its id and seed stay in use.
void Database::set_run_removed(const std::string& id, bool removed) {
  Statement(db_, "UPDATE runs SET removed = ? WHERE id = ?")
      .bind(1, std::int64_t{removed})
      .bind(2, id)
      .step();
}

long long Database::runs_of_student(std::int64_t student_id) {
  Statement s(db_, "SELECT count(*) FROM runs WHERE student_id = ? AND removed = 0");
  s.bind(1, student_id).step();
  return s.integer(0);
}

}  // namespace spredix::class_server
