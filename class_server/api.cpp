// SPDX-License-Identifier: MIT
#include "class_server/api.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "class_server/json_body.h"
#include "class_server/names.h"
#include "class_server/qr_code.h"
#include "class_server/run_body.h"
#include "class_server/secrets.h"

namespace spredix::class_server {

namespace http = boost::beast::http;
namespace asio = boost::asio;
using nlohmann::json;

namespace {

// The page's own files and workers, its WebAssembly; nothing from
// elsewhere, no frames.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// The offline copies are single files with their scripts and styles inside.
constexpr const char* kOfflineContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval' blob: data:; "
    "worker-src blob: data:; style-src 'unsafe-inline'; img-src data: blob:; connect-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// The cookie holds a random session token made in teacher_link(), not the secret of the printed
// link. teacher() reads it back under the same name, so the two must go on sharing this constant.
constexpr const char* kTeacherCookie = "spredix_teacher";

// Wall-clock milliseconds since the Unix epoch, for the times that go into the database. The rate
// limit in send_run() takes the steady clock instead, since a wall clock can be set back.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Text that is not valid UTF-8 gets the replacement character here; with the library's default
// handler dump() would throw. Object keys come out sorted, so two bodies with the same fields in
// another order give the same text, which stored_answer() relies on when it compares requests.
std::string dumped(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// prepare_payload() works out the Content-Length from the body, so it has to come after the body
// is set; the other builders of responses keep the same order. no-store keeps answers with
// changing class data out of caches.
Response json_response(unsigned status, const json& body, unsigned version) {
  Response r{static_cast<http::status>(status), version};
  r.set(http::field::content_type, "application/json");
  r.set(http::field::cache_control, "no-store");
  r.body() = dumped(body);
  add_common_headers(r, false);
  r.prepare_payload();
  return r;
}

// The status is fixed at 200. The body may hold any bytes, so class_output() sends its PNG picture
// through here too.
Response text_response(const std::string& type, std::string body, unsigned version) {
  Response r{http::status::ok, version};
  r.set(http::field::content_type, type);
  r.set(http::field::cache_control, "no-store");
  r.body() = std::move(body);
  add_common_headers(r, false);
  r.prepare_payload();
  return r;
}

// The scan starts at 1 to skip the leading slash: "/api/runs" gives "api" and "runs". Because the
// loop runs while start is at most the size, a trailing slash adds an empty segment, and "/" alone
// gives one empty segment. An empty path gives none.
std::vector<std::string> segments_of(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Splits at "&" and then at the first "=" of each pair: "scales=1&a" gives scales as "1" and a as
// empty text. Percent escapes stay as they were sent, and of two pairs with the same key the later
// one wins.
std::map<std::string, std::string> query_of(std::string_view query) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    out[std::string(pair.substr(0, equals))] =
        equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
    start = end + 1;
  }
  return out;
}

// Returns the value of the first cookie with this name, or empty text when there is none, which
// is_token_text() then refuses. The "=" has to follow the name directly, so a cookie whose name
// merely begins with the wanted one does not match.
std::string cookie_value(std::string_view header, std::string_view name) {
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    start = end + 1;
  }
  return {};
}

// Two lower-case hex digits for a byte, hence twice kTokenBytes. teacher() and student() ask this
// first, so text of another shape costs neither a hash nor a database query.
bool is_token_text(const std::string& text) {
  return text.size() == kTokenBytes * 2 &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads one CSV line, honouring quotes: a,"b,""c""" gives the two fields a and b,"c". It starts
// with one field, so an empty line gives one empty field, and a comma at the end opens a last
// empty one.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The reverse of csv_fields() for one field. Text without a comma, quote or line break goes out
// unchanged; otherwise it is wrapped and its quotes doubled, so a"b becomes "a""b".
std::string csv_quoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A spreadsheet takes a field starting with one of these for a formula.
std::string spreadsheet_safe(const std::string& text) {
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
    return "'" + text;
  return text;
}

// The figures of a run as its page shows them and a little more: the
// batch's CSV columns without those across scales.
std::vector<std::string> csv_figure_names(int choice) {
  // send_run() stores the figures under these names and runs_csv() picks its columns by them, so a
  // name added here shows in both. The names have to match the program's CSV header, which both
  // look them up in.
  std::vector<std::string> names = page_figure_names(choice);
  names.push_back(choice == 1 ? "share_above_20" : "tosses_made");
  names.push_back("error");
  return names;
}

// Turns a CSV field into the JSON value it stands for: "12" becomes an integer, "12.0" and "1e3"
// become doubles. The error field is dealt with first, as its text must stay text whatever it
// contains.
json figure_value(const std::string& name, const std::string& text) {
  if (name == "error") return text;
  if (text.find_first_of(".eE") == std::string::npos)
    return std::strtoll(text.c_str(), nullptr, 10);
  return std::strtod(text.c_str(), nullptr);
}

// Runs `work` on the worker pool; the coroutine resumes on its own
// executor with the result. The work is named by the caller (GCC 12
// destroys temporaries of a co_await expression twice).
template <class Result>
asio::awaitable<Result> on_workers(asio::thread_pool& pool, std::function<Result()>& work) {
  // The caller's executor is taken before the work leaves it, and the handler is posted back to
  // it. The coroutine therefore goes on where it was, and code after the co_await may touch the
  // Api's maps just as code before it did.
  const auto io = co_await asio::this_coro::executor;
  const auto initiation = [&pool, &work, io](auto handler) {
    asio::post(pool, [&work, io, handler = std::move(handler)]() mutable {
      // This runs on a pool thread, through a reference to the caller's function object. That
      // object and whatever it captured by reference must live until the result is back; they do
      // when they are locals of the suspended coroutine.
      Result result = work();
      asio::post(io, [handler = std::move(handler), result = std::move(result)]() mutable {
        handler(std::move(result));
      });
    });
  };
  // The completion signature carries just the result, with no error code, so the co_await yields
  // the Result itself. Failures have to travel inside it, as the error fields and the optional
  // DatabaseError of the callers do.
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      initiation, asio::use_awaitable);
}

// With nicknames hidden a student goes by number, such as "student 3". Code that shows names to
// the class goes through here; answers to the student in question use the nickname itself.
std::string shown_name(const StudentRow& student, bool hidden) {
  return hidden ? "student " + std::to_string(student.number) : student.nickname;
}

}  // namespace

// set() replaces a header of the same name. That is why page_file() can give the offline copies
// another content policy, provided it does so after this call.
void add_common_headers(Response& response, bool page_file) {
  (void)page_file;
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  response.set("X-Frame-Options", "DENY");
}

Response error_response(unsigned status, const std::string& reason, unsigned version) {
  return json_response(status, {{"error", reason}}, version);
}

Api::Api(ApiSetup setup) : s_(std::move(setup)) {
  try {
    // The database gets just the hash of the secret, and teacher_link() hashes what a link brings
    // before asking about it. This happens at each construction, so the secret of the present
    // setup is the one handed over.
    s_.database.set_teacher_secret(token_hash(s_.teacher_secret));
  } catch (const DatabaseError& e) {
    // Only a storage error lets the server go on. Any other database error is thrown on, and the
    // Api is not made.
    if (!e.storage()) throw;
    // A read-only or full file still serves what it holds; its writes get 503.
    std::fprintf(stderr, "spredix_class: the database cannot be written (%s): new runs get 503\n",
                 e.what());
  }
}

// One request being answered: its parts, who sent it, and the answers.
class Api::Call {
 public:
  // Takes the target apart once, so that routing works on ready parts.
  // "/api/classes/0421?scales=1" gives the path "/api/classes/0421", scales as "1" and the
  // segments api, classes, 0421. The path is copied, but the request itself is held by reference
  // and must outlive the Call.
  Call(Api& api, const Request& request) : api_(api), s_(api.s_), request_(request) {
    const std::string_view target = request.target();
    const std::size_t question = target.find('?');
    path_ = std::string(target.substr(0, question));
    if (question != std::string_view::npos) query_ = query_of(target.substr(question + 1));
    segments_ = segments_of(path_);
  }

  asio::awaitable<Answer> answer();

 private:
  Api& api_;
  ApiSetup& s_;
  const Request& request_;
  std::string path_;
  std::map<std::string, std::string> query_;
  std::vector<std::string> segments_;
  // Null until read_body() has succeeded, so a method that needs the body calls that first.
  json body_;

  unsigned version() const { return request_.version(); }
  // The two parts after the response stay empty here; events() is the one that fills them.
  Answer error(unsigned status, const std::string& reason) const {
    return {error_response(status, reason, version()), std::nullopt, {}};
  }
  Answer ok(unsigned status, const json& body) const {
    return {json_response(status, body, version()), std::nullopt, {}};
  }
  bool method(http::verb verb) const { return request_.method() == verb; }
  bool is(std::initializer_list<const char*> pattern) const;
  // Nothing but the exact text "1" turns the scales on; "scales=true" or a bare "scales" leaves
  // them off.
  bool scales() const {
    const auto found = query_.find("scales");
    return found != query_.end() && found->second == "1";
  }

  bool teacher() const;
  std::optional<StudentRow> student() const;
  std::string read_body();  // an error, or empty with body_ set

  Answer page_file() const;
  Answer teacher_link() const;
  json class_json(const ClassRow& row, bool counts) const;
  json run_json(const RunRow& run, bool hidden) const;
  // Moves the class on to a new version, which makes the summaries kept for it out of date:
  // class_output() reuses one only when its version is still the current one. Code that changes
  // which runs count in a class must call this, or old summaries go on being served.
  long long changed(std::int64_t class_id) { return ++api_.versions_[class_id]; }
  std::optional<std::string> class_name(const json& value, Answer& refusal) const;

  Answer make_class();
  Answer change_class(ClassRow row);
  Answer end_class(const ClassRow& row);
  Answer add_experiment(const ClassRow& row);
  Answer join(const ClassRow& row);
  Answer students(const ClassRow& row) const;
  Answer runs(const ClassRow& row) const;
  Answer set_removed(const ClassRow& row, const std::string& id, bool removed);
  asio::awaitable<Answer> send_run();
  Answer stored_answer(const RunRow& run, std::int64_t student, const std::string& request) const;
  asio::awaitable<Answer> class_output(const ClassRow& row, const std::string& index,
                                       const std::string& kind);
  Answer runs_csv(const ClassRow& row, const ExperimentRow& experiment) const;
  Answer events(const ClassRow& row) const;
};

// "*" stands for exactly one segment of any text, even an empty one. The count has to agree too,
// so {"api", "classes", "*"} takes /api/classes/0421 but not /api/classes/0421/ with its empty
// fourth segment.
bool Api::Call::is(std::initializer_list<const char*> pattern) const {
  if (pattern.size() != segments_.size()) return false;
  std::size_t i = 0;
  for (const char* part : pattern) {
    if (std::string_view(part) != "*" && segments_[i] != part) return false;
    ++i;
  }
  return true;
}

// The session lookup goes by the token's hash, the form in which teacher_link() stored it. A
// missing cookie comes back as empty text and fails the shape test.
bool Api::Call::teacher() const {
  const std::string cookie = cookie_value(request_[http::field::cookie], kTeacherCookie);
  return is_token_text(cookie) && s_.database.is_teacher_session(token_hash(cookie));
}

// Finds the student by the token that join() gave out, sent as "Bearer " and the token. The lookup
// goes by hash, as the token itself is not what was handed to the database. Empty when the header
// is missing, has another form or names no student.
std::optional<StudentRow> Api::Call::student() const {
  const std::string_view header = request_[http::field::authorization];
  constexpr std::string_view kBearer = "Bearer ";
  if (header.substr(0, kBearer.size()) != kBearer) return std::nullopt;
  const std::string token(header.substr(kBearer.size()));
  if (!is_token_text(token)) return std::nullopt;
  std::optional<StudentRow> found = s_.database.student_by_token(token_hash(token));
  // A student who has left may still have a row; the token then counts as no token, and the
  // callers answer 401.
  if (found && found->left) return std::nullopt;
  return found;
}

// The caller turns a returned text into a 400. body_ is written only on success.
std::string Api::Call::read_body() {
  JsonBody parsed = parse_json_body(request_.body());
  if (!parsed.error.empty()) return parsed.error;
  body_ = std::move(parsed.value);
  return {};
}

// The site decides whether the path exists and whether a compressed copy fits the browser; its
// status and error are passed on when it has no file.
Answer Api::Call::page_file() const {
  const bool gzip = request_[http::field::accept_encoding].find("gzip") != std::string_view::npos;
  const SiteAnswer found = s_.site.find(path_, gzip);
  if (!found.file) return error(found.status, found.error);
  Response r{http::status::ok, version()};
  r.set(http::field::content_type, found.file->type);
  if (found.file->gzip) r.set(http::field::content_encoding, "gzip");
  // One address can answer with two different bodies, so caches are told to keep them apart by the
  // request's Accept-Encoding.
  r.set(http::field::vary, "Accept-Encoding");
  // no-cache lets the browser keep the file but makes it ask again before using it, unlike the
  // no-store of the API's answers.
  r.set(http::field::cache_control, "no-cache");
  r.body() = found.file->body;
  add_common_headers(r, true);
  // Replaces the policy that add_common_headers() has just set, so it must stay below that call.
  // The normal policy would block the inline scripts of these single files.
  if (path_.rfind("/offline/", 0) == 0)
    r.set("Content-Security-Policy", kOfflineContentSecurityPolicy);
  r.prepare_payload();
  return {std::move(r), std::nullopt, {}};
}

// The printed link trades its secret for a cookie and sends the browser
// on to an address without it.
Answer Api::Call::teacher_link() const {
  const auto secret = query_.find("secret");
  if (secret != query_.end()) {
    if (!s_.database.is_teacher_secret(token_hash(secret->second)))
      return error(403, "this teacher's link is not the one the server printed at its start");
    // Opening the link again makes another session, and the earlier ones are not touched here. The
    // browser gets the token while the database gets its hash, so the stored value cannot itself
    // be used as a cookie.
    const std::string session = random_token();
    s_.database.add_teacher_session(token_hash(session), now_ms());
    Response r{http::status::see_other, version()};
    r.set(http::field::location, "/teacher");
    // HttpOnly hides the cookie from the page's scripts, and SameSite=Strict keeps the browser
    // from sending it with requests that other sites start. Max-Age is in seconds: 31536000 is 365
    // days.
    r.set(http::field::set_cookie, std::string(kTeacherCookie) + "=" + session +
                                       "; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000");
    r.set(http::field::cache_control, "no-store");
    add_common_headers(r, false);
    r.prepare_payload();
    return {std::move(r), std::nullopt, {}};
  }
  if (!teacher()) return error(403, "teacher only: open the teacher's link");
  // The plain copy is asked for, since no Content-Encoding is set below. When the site has no
  // teacher.html, the index page takes its place.
  const SiteAnswer dashboard = s_.site.find("/teacher.html", false);
  if (dashboard.file) {
    Response r{http::status::ok, version()};
    r.set(http::field::content_type, dashboard.file->type);
    r.set(http::field::cache_control, "no-store");
    r.body() = dashboard.file->body;
    add_common_headers(r, true);
    r.prepare_payload();
    return {std::move(r), std::nullopt, {}};
  }
  const SiteAnswer index = s_.site.find("/index.html", false);
  if (!index.file) return error(404, "the page is not built: no site folder");
  return {text_response(index.file->type, index.file->body, version()), std::nullopt, {}};
}

// The state of a class as the answers and the "class" events carry it. Removed experiments stay in
// the list with their flag, so the indexes of the others keep their meaning. With counts it also
// adds up the runs and counts the students, which takes one more query.
json Api::Call::class_json(const ClassRow& row, bool counts) const {
  json experiments = json::array();
  for (const ExperimentRow& e : s_.database.experiments(row.id)) {
    json item = experiment_json(e.experiment);
    item["index"] = e.index;
    item["runs"] = e.runs;
    item["removed"] = e.removed;
    experiments.push_back(item);
  }
  json out = {{"code", row.code},
              {"name", row.name},
              {"open", row.open},
              {"hide_nicknames", row.hide_nicknames},
              {"experiments", experiments}};
  if (counts) {
    long long runs = 0;
    for (const auto& e : experiments) runs += e["runs"].get<long long>();
    out["runs"] = runs;
    out["students"] = s_.database.students(row.id).size();
  }
  return out;
}

// Looks the student up for this one run, so a list costs a query per run. A student who is not
// found shows as number 0 with an empty nickname. The figures are stored as JSON text and parsed
// here so that they go out as an object, not as a string.
json Api::Call::run_json(const RunRow& run, bool hidden) const {
  const std::optional<StudentRow> who = s_.database.student_by_id(run.student_id);
  return {{"id", run.id},
          {"experiment", run.experiment},
          {"seed", run.seed},
          {"student", who ? who->number : 0},
          {"nickname", who ? shown_name(*who, hidden) : ""},
          {"received", run.received},
          {"removed", run.removed},
          {"figures", json::parse(run.figures)}};
}

// Gives the checked name, or nothing with the answer to send placed in refusal. Callers return
// refusal as it is and must not go on without a name.
std::optional<std::string> Api::Call::class_name(const json& value, Answer& refusal) const {
  if (!value.is_string()) {
    refusal = error(400, "name must be a text");
    return std::nullopt;
  }
  const NameCheck checked = check_name(value.get<std::string>(), kLongestClassName, "name");
  if (!checked.error.empty()) {
    refusal = error(400, checked.error);
    return std::nullopt;
  }
  return checked.name;
}

Answer Api::Call::make_class() {
  if (const std::string e = read_body(); !e.empty()) return error(400, e);
  if (const std::string e = check_fields(body_, {"name", "experiments"}); !e.empty())
    return error(400, e);
  Answer refusal;
  const std::optional<std::string> name = class_name(body_["name"], refusal);
  if (!name) return refusal;
  const json& list = body_["experiments"];
  if (!list.is_array() || list.empty() || list.size() > kMostExperiments)
    return error(400, "experiments must be a list of 1 to " + std::to_string(kMostExperiments));
  std::vector<Experiment> experiments;
  // The whole list is checked before add_class(), so one bad experiment refuses the request and
  // leaves no half-made class behind.
  for (const json& item : list) {
    const ExperimentCheck checked = experiment_from_json(item);
    if (!checked.error.empty()) return error(400, checked.error);
    experiments.push_back(checked.experiment);
  }
  // 4 digits while few classes are open, more as they fill the codes.
  const long long open = s_.database.class_count();
  // Keeps the number of codes above ten times the count up to 9999 classes: 999 classes draw from
  // 10000 codes, 1000 classes from 100000. A random draw then seldom meets a taken code, and the
  // hundred attempts below are plenty.
  const unsigned digits = open < 1000 ? 4 : open < 10000 ? 5 : 6;
  unsigned bound = 1;
  for (unsigned i = 0; i < digits; ++i) bound *= 10;
  std::string code;
  for (int attempt = 0; attempt < 100 && code.empty(); ++attempt) {
    std::string candidate = std::to_string(random_below(bound));
    // Codes are text of a fixed length, so a draw of 421 with 4 digits becomes "0421". The draw
    // lies below the bound and so never has more digits than wanted, which keeps the subtraction
    // from wrapping.
    candidate.insert(0, digits - candidate.size(), '0');
    if (!s_.database.code_taken(candidate)) code = candidate;
  }
  if (code.empty()) return error(503, "no class code is free: end some classes");
  const std::int64_t id = s_.database.add_class(code, *name, experiments, now_ms());
  return ok(201, class_json(*s_.database.class_by_id(id), false));
}

// Works on its own copy of the row, and fields absent from the body keep their values. The new
// values reach the database only after all of them have passed, so a refused request changes
// nothing.
Answer Api::Call::change_class(ClassRow row) {
  if (const std::string e = read_body(); !e.empty()) return error(400, e);
  if (const std::string e = check_fields(body_, {}, {"name", "open", "hide_nicknames"}); !e.empty())
    return error(400, e);
  if (body_.contains("name")) {
    Answer refusal;
    const std::optional<std::string> name = class_name(body_["name"], refusal);
    if (!name) return refusal;
    row.name = *name;
  }
  // The pairs tie a field's name to the member it sets, so both switches share the same type
  // check.
  for (const auto& [field, target] :
       {std::pair{"open", &row.open}, std::pair{"hide_nicknames", &row.hide_nicknames}}) {
    if (!body_.contains(field)) continue;
    if (!body_[field].is_boolean())
      return error(400, std::string(field) + " must be true or false");
    *target = body_[field].get<bool>();
  }
  // Stored first and published afterwards, so listeners do not hear of a change that the database
  // refused with an exception.
  s_.database.update_class(row);
  const json state = class_json(row, false);
  s_.events.publish(row.id, "class", state);
  changed(row.id);
  return ok(200, state);
}

Answer Api::Call::end_class(const ClassRow& row) {
  s_.database.end_class(row.id);
  s_.events.end(row.id);
  api_.versions_.erase(row.id);
  // Keys in kept_ begin with the class id and a space. The space matters: without it, ending class
  // 1 would also drop the summaries of class 12.
  std::erase_if(api_.kept_, [&](const auto& item) {
    return item.first.rfind(std::to_string(row.id) + " ", 0) == 0;
  });
  Response r{http::status::no_content, version()};
  add_common_headers(r, false);
  r.prepare_payload();
  return {std::move(r), std::nullopt, {}};
}

Answer Api::Call::add_experiment(const ClassRow& row) {
  // The list includes removed experiments, so they count towards the limit as well; removing one
  // does not make room for another.
  if (s_.database.experiments(row.id).size() >= kMostExperiments)
    return error(409, "a class takes at most " + std::to_string(kMostExperiments) + " experiments");
  if (const std::string e = read_body(); !e.empty()) return error(400, e);
  const ExperimentCheck checked = experiment_from_json(body_);
  if (!checked.error.empty()) return error(400, checked.error);
  const int index = s_.database.add_experiment(row.id, checked.experiment);
  json out = experiment_json(checked.experiment);
  out["index"] = index;
  out["runs"] = 0;
  out["removed"] = false;
  s_.events.publish(row.id, "class", class_json(row, false));
  return ok(201, out);
}

Answer Api::Call::join(const ClassRow& row) {
  if (const std::string e = read_body(); !e.empty()) return error(400, e);
  if (const std::string e = check_fields(body_, {"nickname"}); !e.empty()) return error(400, e);
  if (!body_["nickname"].is_string()) return error(400, "nickname must be a text");
  const NameCheck checked =
      check_name(body_["nickname"].get<std::string>(), kLongestNickname, "nickname");
  if (!checked.error.empty()) return error(400, checked.error);
  // This answer is the one place where the token is given out. The database receives its hash, so
  // a lost token cannot be looked up again.
  const std::string token = random_token();
  // No row back means the nickname is already in use. The check and the insertion are one call, so
  // no second query is needed beforehand.
  const std::optional<StudentRow> added =
      s_.database.add_student(row.id, checked.name, token_hash(token), now_ms());
  if (!added) return error(409, "the nickname " + checked.name + " is taken in this class");
  // The event goes to listeners and therefore honours hidden nicknames, while the answer below
  // returns the student's own nickname.
  s_.events.publish(row.id, "student",
                    {{"student", added->number},
                     {"nickname", shown_name(*added, row.hide_nicknames)},
                     {"joined", true}});
  return ok(201, {{"token", token},
                  {"code", row.code},
                  {"nickname", added->nickname},
                  {"student", added->number}});
}

Answer Api::Call::students(const ClassRow& row) const {
  json list = json::array();
  for (const StudentRow& st : s_.database.students(row.id)) {
    list.push_back({{"student", st.number},
                    {"nickname", shown_name(st, row.hide_nicknames)},
                    {"runs", st.runs},
                    {"joined", st.joined},
                    {"left", st.left}});
  }
  return ok(200, {{"students", list}});
}

Answer Api::Call::runs(const ClassRow& row) const {
  json list = json::array();
  for (const RunRow& run : s_.database.runs(row.id, -1, true))
    list.push_back(run_json(run, row.hide_nicknames));
  return ok(200, {{"runs", list}});
}

// Serves both the removal and the restoring of a run. Only a flag changes, so the run with its
// figures and sums stays stored and can come back.
Answer Api::Call::set_removed(const ClassRow& row, const std::string& id, bool removed) {
  const std::optional<RunRow> run = s_.database.run_by_id(id);
  // The run is found by id alone, so the class has to be compared too; otherwise the address of
  // one class could change a run of another.
  if (!run || run->class_id != row.id)
    return error(404, "this class has no run " + id.substr(0, 40));
  s_.database.set_run_removed(id, removed);
  // The row was read before the change, so the copy gets the new flag by hand instead of being
  // read again.
  RunRow now = *run;
  now.removed = removed;
  changed(row.id);
  json event = run_json(now, row.hide_nicknames);
  event.erase("figures");
  // Read after the flag is stored, so the event brings the experiment's run count as it stands
  // now.
  const auto experiments = s_.database.experiments(row.id);
  for (const auto& e : experiments) {
    if (e.index == now.experiment) event["runs"] = e.runs;
  }
  s_.events.publish(row.id, "run", event);
  return ok(200, run_json(now, row.hide_nicknames));
}

// Takes in a student's run: it checks the token, the rate, the body and the class, computes the
// same seed again on a worker, compares the figures, and has the writer thread store the run. Each
// co_await lets other requests in, so what was read before it may have changed afterwards.
asio::awaitable<Answer> Api::Call::send_run() {
  const std::optional<StudentRow> who = student();
  if (!who) co_return error(401, "no valid student's token: join the class first");
  // At most kRunsPerSecond requests within any second.
  auto& recent = api_.recent_runs_[who->id];
  const auto now = std::chrono::steady_clock::now();
  while (!recent.empty() && now - recent.front() >= std::chrono::seconds(1)) recent.pop_front();
  // A sliding window, not a counter per clock second. With a limit of 2 and requests at 0.0 s and
  // 0.4 s, one at 0.9 s is refused; at 1.0 s the first has dropped out and there is room again.
  if (recent.size() >= static_cast<std::size_t>(kRunsPerSecond))
    co_return error(429, "more than 2 runs a second: wait a moment");
  // Noted before the body is looked at, so malformed runs use up the allowance too. Requests
  // refused with 429 are not noted and do not lengthen the wait.
  recent.push_back(now);

  if (const std::string e = read_body(); !e.empty()) co_return error(400, e);
  const RunBody body = check_run_body(body_);
  if (!body.error.empty()) co_return error(400, body.error);
  const std::optional<ClassRow> room = s_.database.class_by_id(who->class_id);
  // The token already fixes the class; the code in the body has to agree with it, so that a page
  // still holding the token of one class cannot file its run there while showing another.
  if (!room || body.code != room->code) co_return error(403, "this token belongs to another class");
  const std::optional<std::string> id = body.id;
  const std::uint32_t seed = body.seed;
  const long long index = body.experiment;
  std::optional<ExperimentRow> experiment;
  for (const ExperimentRow& e : s_.database.experiments(who->class_id)) {
    if (e.index == index && !e.removed) experiment = e;
  }
  if (!experiment) co_return error(404, "the class takes no experiment " + body.experiment_text);
  const json& figures = body.figures;
  if (const std::string e = check_figures(figures, experiment->experiment.choice); !e.empty())
    co_return error(400, e);
  const std::vector<std::string> names = page_figure_names(experiment->experiment.choice);
  // The request in one fixed form, stored with the run. When the same id arrives again,
  // stored_answer() compares this text to tell a repeat from a clash.
  const std::string request = dumped({{"experiment", index}, {"seed", seed}, {"figures", figures}});

  // Comes before the tests for a closed class and a taken seed. A student whose first answer got
  // lost can thus send the run again and get it back, even if the class has closed since;
  // otherwise the run's own seed would be reported as taken.
  if (const std::optional<RunRow> stored = s_.database.run_by_id(*id))
    co_return stored_answer(*stored, who->id, request);
  if (!room->open) co_return error(403, "the class is closed to new runs");
  // Refuses a known seed before the costly computation. It does not settle the matter, as another
  // request can store the seed during the waits below; the constraint in the database does.
  if (s_.database.seed_taken(who->class_id, experiment->index, seed))
    co_return error(409, "seed " + std::to_string(seed) + " is already in this experiment");

  Programs& programs = s_.programs;
  const Experiment what = experiment->experiment;
  // The experiment and the seed are captured by value, the programs by reference. The function has
  // a name of its own because on_workers() keeps a reference to it.
  std::function<ProgramRun()> work = [&programs, what, seed] { return programs.run(what, seed); };
  const ProgramRun computed = co_await on_workers(s_.workers, work);
  if (!computed.error.empty()) co_return error(500, computed.error);

  const std::vector<std::string> columns = csv_fields(computed.csv_header);
  const std::vector<std::string> values = csv_fields(computed.csv_row);
  // The values are matched to names by position, so a header and a row of different lengths cannot
  // be paired.
  if (columns.size() != values.size()) co_return error(500, "the run could not be checked");
  std::map<std::string, std::string> by_name;
  for (std::size_t i = 0; i < columns.size(); ++i) by_name[columns[i]] = values[i];
  if (!by_name["error"].empty())
    co_return error(422, "the run of seed " + std::to_string(seed) + " ends in the error " +
                             by_name["error"] + ", not on its statistics page");
  for (const std::string& name : names) {
    // The comparison is exact, with no tolerance. Both sides are decimal texts read into doubles,
    // so "0.25" and "0.250" agree, while 0.2501 against 0.25 is refused with a 422 that names the
    // figure.
    const double expected = std::strtod(by_name[name].c_str(), nullptr);
    const double sent = figures[name].get<double>();
    if (sent != expected) {
      std::ostringstream reason;
      reason << name << " is " << by_name[name] << " in the run of seed " << seed << ", not "
             << dumped(figures[name]);
      co_return error(422, reason.str());
    }
  }
  // What gets stored comes from the server's own computation, including the two names that the
  // page does not send.
  json stored_figures = json::object();
  for (const std::string& name : csv_figure_names(experiment->experiment.choice))
    stored_figures[name] = figure_value(name, by_name[name]);

  // The fields are filled by position in RunRow's order, so a member added in the middle of that
  // struct shifts the ones after it.
  RunRow run{*id,      who->class_id,          who->id,          experiment->index, seed,
             now_ms(), dumped(stored_figures), computed.csv_row, computed.sums,     request,
             false};
  // The class may have closed or ended while the run was checked.
  const std::optional<ClassRow> still = s_.database.class_by_id(who->class_id);
  if (!still || !still->open) co_return error(403, "the class is closed to new runs");
  // The writer thread commits it, so that the io thread never waits for
  // the disk; the answer goes only after the commit.
  Database& writer = s_.run_writer;
  // Returns the error as a value, since an exception thrown on the writer thread would not reach
  // the waiting coroutine. The run is captured by reference and lives in this coroutine's frame
  // until the answer is back.
  std::function<std::optional<DatabaseError>()> write = [&writer, &run] {
    try {
      writer.add_run(run);
    } catch (const DatabaseError& e) {
      return std::optional<DatabaseError>(e);
    }
    return std::optional<DatabaseError>();
  };
  if (const std::optional<DatabaseError> failed = co_await on_workers(s_.writer_thread, write)) {
    // Errors other than a broken constraint are thrown again here, on the coroutine's side, where
    // handle() turns them into a 503 or a 500.
    if (!failed->constraint()) throw *failed;
    // A broken constraint means another request got in first during the waits. If the id is there
    // now, it was the same run sent twice or a clash of ids, and stored_answer() tells which;
    // otherwise the seed was taken.
    if (const std::optional<RunRow> stored = s_.database.run_by_id(*id))
      co_return stored_answer(*stored, who->id, request);
    co_return error(409, "seed " + std::to_string(seed) + " is already in this experiment");
  }
  // Only after the commit: an earlier bump would let a summary made without this run be kept as
  // current.
  changed(who->class_id);
  json event = run_json(run, still->hide_nicknames);
  event.erase("figures");
  for (const auto& e : s_.database.experiments(who->class_id)) {
    if (e.index == run.experiment) event["runs"] = e.runs;
  }
  s_.events.publish(who->class_id, "run", event);
  co_return ok(201, run_json(run, false));
}

// A run id already stored: the same run sent again, or a clash.
Answer Api::Call::stored_answer(const RunRow& run, std::int64_t student,
                                const std::string& request) const {
  // Student and request text must both agree. A true repeat gets 200 with the stored run, where
  // the first sending got 201.
  if (run.student_id != student || run.request != request)
    return error(409, "the run id " + run.id + " is taken by another run");
  return ok(200, run_json(run, false));
}

// The first run of the list sets up the columns: kept holds their positions in the stored row, and
// the rows after it reuse them. The nickname is no stored column; it is put in right behind the
// seed, in the header and in the rows alike.
Answer Api::Call::runs_csv(const ClassRow& row, const ExperimentRow& experiment) const {
  const std::vector<RunRow> list = s_.database.runs(row.id, experiment.index, false);
  if (list.empty()) return error(404, "no runs yet");
  // The stored rows carry the columns across scales; without them only
  // the page's figures are kept.
  const std::vector<std::string> page = csv_figure_names(experiment.experiment.choice);
  std::vector<std::string> columns;
  std::string text;
  bool first = true;
  std::vector<std::size_t> kept;
  for (const RunRow& run : list) {
    const std::vector<std::string> fields = csv_fields(run.csv_row);
    if (first) {
      // The stored CSV rows follow the program's header, fetched again.
      const std::string names_line = s_.programs.header_of(experiment.experiment);
      columns = csv_fields(names_line);
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const bool page_column =
            columns[i] == "seed" || std::find(page.begin(), page.end(), columns[i]) != page.end();
        if (page_column || scales()) kept.push_back(i);
      }
      std::vector<std::string> named;
      for (std::size_t i : kept) {
        named.push_back(columns[i]);
        if (columns[i] == "seed") named.push_back("nickname");
      }
      for (std::size_t i = 0; i < named.size(); ++i) text += (i ? "," : "") + named[i];
      text += "\r\n";
      first = false;
    }
    const std::optional<StudentRow> who = s_.database.student_by_id(run.student_id);
    std::string line;
    for (std::size_t n = 0; n < kept.size(); ++n) {
      const std::size_t i = kept[n];
      // A stored row shorter than the header yields empty fields instead of reading past its end.
      line += (n ? "," : "") + csv_quoted(i < fields.size() ? fields[i] : "");
      // The leading character is tested before quoting, as afterwards it could be a quote. At seed
      // 7 the nickname =A1,b gives 7,"'=A1,b" in the file.
      if (columns[i] == "seed")
        line += "," + csv_quoted(spreadsheet_safe(who ? shown_name(*who, row.hide_nicknames) : ""));
    }
    text += line + "\r\n";
  }
  Response r = text_response("text/csv; charset=utf-8", text, version());
  r.set(http::field::content_disposition, "attachment; filename=\"class-" + row.code + "-" +
                                              std::to_string(experiment.index) + ".csv\"");
  return {std::move(r), std::nullopt, {}};
}

// Answers the CSV, the text summary and the chart of one experiment. The references point into
// answer()'s frame and the Call, which both live on while this waits for a worker.
asio::awaitable<Answer> Api::Call::class_output(const ClassRow& row, const std::string& index_text,
                                                const std::string& kind) {
  std::optional<ExperimentRow> experiment;
  for (const ExperimentRow& e : s_.database.experiments(row.id)) {
    // Compared as text, so "01" does not find experiment 1 and nothing has to be parsed. Removed
    // experiments are found too, and their runs can still be fetched.
    if (std::to_string(e.index) == index_text) experiment = e;
  }
  if (!experiment)
    co_return error(404, "the class takes no experiment " + index_text.substr(0, 12));
  if (kind == "runs.csv") co_return runs_csv(row, *experiment);
  if (kind != "summary" && kind != "chart.png") co_return error(404, "no such request");
  const std::vector<RunRow> list = s_.database.runs(row.id, experiment->index, false);
  if (list.empty()) co_return error(404, "no runs yet");
  const Picture picture = kind == "summary" ? Picture::None
                          : scales()        ? Picture::ScalesChart
                                            : Picture::Chart;
  // For example "12 1 summary 0" for class 12, experiment 1, without scales. The class id and the
  // space must stay in front, because end_class() clears by that beginning.
  const std::string key =
      std::to_string(row.id) + " " + index_text + " " + kind + " " + (scales() ? "1" : "0");
  // Read before the work starts and stored with its result. If a run arrives during the
  // computation, the version moves on, the summary is kept under the old number, and the next
  // request computes it anew.
  const long long version_now = api_.versions_[row.id];
  const auto found = api_.kept_.find(key);
  Summary summary;
  if (found != api_.kept_.end() && found->second.version == version_now) {
    summary = found->second.summary;
  } else {
    Programs& programs = s_.programs;
    const Experiment what = experiment->experiment;
    const long long count = static_cast<long long>(list.size());
    const bool tables = scales() && kind == "summary";
    // Runs whose seeds make one range with no gap are the batch of --runs
    // from the lowest, its blocks in seed order; any others are summed in
    // the class's order as runs at seeds of their own, named by the lowest.
    // (A seed is in an experiment once.)
    std::vector<const RunRow*> order;
    for (const RunRow& run : list) order.push_back(&run);
    const auto [lowest, highest] = std::minmax_element(
        list.begin(), list.end(), [](const RunRow& a, const RunRow& b) { return a.seed < b.seed; });
    const std::uint32_t first_seed = lowest->seed;
    // Seeds 5, 7, 6 span 2 and number 3, so they have no gap and count as one batch from 5. Seeds
    // 5, 6, 8 span 3 and are runs at seeds of their own. The list is not empty here, so both
    // iterators point at a run.
    const bool own_seeds = highest->seed - lowest->seed != list.size() - 1;
    if (!own_seeds) {
      std::sort(order.begin(), order.end(),
                [](const RunRow* a, const RunRow* b) { return a->seed < b->seed; });
    }
    // The stored sums are joined in the order chosen above, which has to fit own_seeds. The string
    // is captured by reference and stays in this frame until the worker is done.
    std::string sums;
    for (const RunRow* run : order) sums += run->sums;
    std::function<Summary()> work = [&programs, what, count, first_seed, own_seeds, &sums, tables,
                                     picture] {
      return programs.summarise(what, count, first_seed, own_seeds, sums, tables, picture);
    };
    summary = co_await on_workers(s_.workers, work);
    // A failed summary returns before the line that keeps it, so the next request tries again.
    if (!summary.error.empty()) co_return error(500, summary.error);
    api_.kept_[key] = {version_now, summary};
  }
  if (kind == "summary")
    co_return Answer{
        text_response("text/plain; charset=utf-8", summary.text, version()), std::nullopt, {}};
  co_return Answer{text_response("image/png", summary.picture, version()), std::nullopt, {}};
}

// Fills no response, just the class to listen to and a first event with its full state. That one
// has the totals of runs and students; the "class" events published later leave them out.
Answer Api::Call::events(const ClassRow& row) const {
  Answer a;
  a.events_class = row.id;
  a.first_event = event_text("class", class_json(row, true));
  return a;
}

// Routes the request, and the order of the tests is the access rule: page files and the student's
// own requests come first, then the requests under a class with their own check, then those that
// need a teacher. A new route must stand on the right side of these checks.
asio::awaitable<Answer> Api::Call::answer() {
  using http::verb;
  if (path_ == "/teacher" && method(verb::get)) co_return teacher_link();
  if (path_.rfind("/api/", 0) != 0) {
    if (!method(verb::get) && !method(verb::head)) co_return error(405, "only GET for the page");
    co_return page_file();
  }
  if (is({"api", "runs"}) && method(verb::post)) co_return co_await send_run();
  if (is({"api", "me"})) {
    const std::optional<StudentRow> who = student();
    if (!who) co_return error(401, "no valid student's token: join the class first");
    // May be empty if the class is gone, so its uses below allow for that.
    const std::optional<ClassRow> room = s_.database.class_by_id(who->class_id);
    if (method(verb::get))
      co_return ok(200, {{"code", room ? room->code : ""},
                         {"nickname", who->nickname},
                         {"student", who->number},
                         {"runs", who->runs}});
    if (method(verb::delete_)) {
      s_.database.remove_token(who->id);
      s_.events.publish(who->class_id, "student",
                        {{"student", who->number},
                         {"nickname", shown_name(*who, room && room->hide_nicknames)},
                         {"joined", false}});
      Response r{http::status::no_content, version()};
      add_common_headers(r, false);
      r.prepare_payload();
      co_return Answer{std::move(r), std::nullopt, {}};
    }
    co_return error(405, "GET or DELETE");
  }
  if (segments_.size() >= 3 && segments_[0] == "api" && segments_[1] == "classes" &&
      !segments_[2].empty()) {
    const std::optional<ClassRow> row = s_.database.class_by_code(segments_[2]);
    const bool join_request = is({"api", "classes", "*", "students"}) && method(verb::post);
    const bool public_request = is({"api", "classes", "*"}) && method(verb::get);
    // Stands before the 404 for an unknown code, so someone without a teacher's session gets the
    // same 403 for these requests whether or not the class exists.
    if (!join_request && !public_request && !teacher())
      co_return error(403, "teacher only: open the teacher's link");
    if (!row) co_return error(404, "no class has the code " + segments_[2].substr(0, 12));
    if (public_request) {
      // This state goes to anyone who knows the code, so the teacher's setting for nicknames is
      // taken out.
      json state = class_json(*row, false);
      state.erase("hide_nicknames");
      co_return ok(200, state);
    }
    if (join_request) co_return join(*row);
    if (is({"api", "classes", "*"}) && method(verb::patch)) co_return change_class(*row);
    if (is({"api", "classes", "*"}) && method(verb::delete_)) co_return end_class(*row);
    if (is({"api", "classes", "*", "students"}) && method(verb::get)) co_return students(*row);
    if (is({"api", "classes", "*", "runs"}) && method(verb::get)) co_return runs(*row);
    if (is({"api", "classes", "*", "runs", "*"}) && method(verb::delete_))
      co_return set_removed(*row, segments_[4], true);
    if (is({"api", "classes", "*", "runs", "*", "restore"}) && method(verb::post))
      co_return set_removed(*row, segments_[4], false);
    if (is({"api", "classes", "*", "experiments"}) && method(verb::post))
      co_return add_experiment(*row);
    if (is({"api", "classes", "*", "experiments", "*"}) && method(verb::delete_)) {
      for (const ExperimentRow& e : s_.database.experiments(row->id)) {
        if (std::to_string(e.index) != segments_[4]) continue;
        // As with runs, only a flag is set. send_run() then refuses new runs for the experiment,
        // while the stored ones remain.
        s_.database.set_experiment_removed(row->id, e.index, true);
        s_.events.publish(row->id, "class", class_json(*row, false));
        json out = experiment_json(e.experiment);
        out["index"] = e.index;
        out["runs"] = e.runs;
        // Written as a constant because e was read before the change.
        out["removed"] = true;
        co_return ok(200, out);
      }
      co_return error(404, "the class takes no experiment " + segments_[4].substr(0, 12));
    }
    if (is({"api", "classes", "*", "experiments", "*", "*"}) && method(verb::get))
      co_return co_await class_output(*row, segments_[4], segments_[5]);
    if (is({"api", "classes", "*", "events"}) && method(verb::get)) co_return events(*row);
    co_return error(404, "no such request");
  }
  // From here on every route is the teacher's, so the single test covers them, and unknown
  // addresses below it too.
  if (!teacher()) co_return error(403, "teacher only: open the teacher's link");
  if (is({"api", "classes"}) && method(verb::post)) co_return make_class();
  if (is({"api", "classes"}) && method(verb::get)) {
    json list = json::array();
    for (const ClassRow& row : s_.database.classes()) list.push_back(class_json(row, true));
    co_return ok(200, {{"classes", list}});
  }
  // With no address known the field is null, so the page can tell that apart from a text.
  if (is({"api", "server"}) && method(verb::get))
    co_return ok(200, {{"students_address",
                        s_.students_address.empty() ? json(nullptr) : json(s_.students_address)}});
  if (is({"api", "server", "qr.svg"}) && method(verb::get)) {
    if (s_.students_address.empty()) co_return error(404, "the machine has no LAN address");
    co_return Answer{
        text_response("image/svg+xml", qr_svg(s_.students_address), version()), std::nullopt, {}};
  }
  co_return error(404, "no such request");
}

// The Call lives in this coroutine's frame across all waits, but the request is a reference: the
// caller has to keep it until the answer is there.
asio::awaitable<Answer> Api::handle(const Request& request) {
  Call call(*this, request);
  try {
    co_return co_await call.answer();
  } catch (const DatabaseError& e) {
    // A database that cannot write gives 503, any other database error 500. Exceptions of other
    // types pass through to the caller.
    if (e.storage())
      co_return Answer{error_response(503, std::string("the database cannot store it: ") + e.what(),
                                      request.version()),
                       std::nullopt,
                       {}};
    co_return Answer{error_response(500, std::string("database: ") + e.what(), request.version()),
                     std::nullopt,
                     {}};
  }
}

}  // namespace spredix::class_server
