// The local job queue: a SQLite database with a rollback journal (states, claims) beside one file
// per model and per solution, in a directory of the user's. Processes of one machine share it
// safely: every change of state is one immediate transaction.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "batch/job_store.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void make_directory(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      fail(TVR_ERROR_FILE_WRITE, "Cannot create the job directory '" + prefix + "': " + std::strerror(errno));
    if (slash == std::string::npos) return;
  }
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(TVR_ERROR_FILE_READ, "Cannot read the job file '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written whole or not at all: a reader never sees half a file.
void write_file(const std::string &path, const std::string &data) {
  std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush())
      fail(TVR_ERROR_FILE_WRITE, "Cannot write the job file '" + path + "'");
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0)
    fail(TVR_ERROR_FILE_WRITE, "Cannot write the job file '" + path + "'");
}

// Waits for another connection's write lock in short steps (SQLite's own handler sleeps in steps
// of up to 100 ms, which starves workers that hold it only briefly); gives up after 30 s.
int wait_for_lock(void *, int attempt) {
  if (attempt >= 60000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(attempt < 100 ? 100 : 500));
  return 1;
}

class Statement {
 public:
  Statement(sqlite3 *db, const char *sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) failed();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  Statement &bind(int i, const std::string &text) {
    check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement &bind(int i, double value) {
    check(sqlite3_bind_double(stmt_, i, value));
    return *this;
  }
  Statement &bind(int i, int value) {
    check(sqlite3_bind_int(stmt_, i, value));
    return *this;
  }
  // True while a row is there.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed();
    return false;
  }
  int integer(int col) const { return sqlite3_column_int(stmt_, col); }
  std::string text(int col) const {
    const unsigned char *t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char *>(t), sqlite3_column_bytes(stmt_, col)) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) failed();
  }
  [[noreturn]] void failed() { fail(TVR_ERROR_INTERNAL, std::string("Job database: ") + sqlite3_errmsg(db_)); }
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

class LocalStore final : public JobStore {
 public:
  explicit LocalStore(std::string directory) : dir_(std::move(directory)) { open(); }
  ~LocalStore() override { release(); }

  // A connection kept open holds the database's shared lock: after damage to the database file no
  // other connection gets past its recovery until this one lets go.
  void release() override {
    sqlite3_close(db_);
    db_ = nullptr;
  }

  std::string submit(const std::string &snapshot, const std::string &params) override {
    std::string id = new_job_id();
    write_file(model_path(id), snapshot);
    Statement(db(), "INSERT INTO jobs (id, status, params) VALUES (?, ?, ?)")
        .bind(1, id)
        .bind(2, static_cast<int>(kBatchSubmitted))
        .bind(3, params)
        .step();
    return id;
  }

  JobState state(const std::string &id) override {
    check_job_id(id);
    Statement s(db(), "SELECT status, error_code, error_message FROM jobs WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) job_not_available(id);
    return {s.integer(0), s.integer(1), s.text(2)};
  }

  void abort(const std::string &id) override {
    Transaction t(*this);
    int status = state(id).status;
    if (status == kBatchCompleted || status == kBatchFailed)
      fail(TVR_ERROR_INVALID_ARGUMENT, "The batch request '" + id + "' has ended and cannot be aborted");
    set_status(id, kBatchAborted, 0, "Aborted");
    t.commit();
  }

  void retry(const std::string &id) override {
    Transaction t(*this);
    int status = state(id).status;
    if (status != kBatchFailed && status != kBatchAborted)
      fail(TVR_ERROR_INVALID_ARGUMENT, "Only a failed or aborted batch request can be retried");
    Statement(db(), "UPDATE jobs SET status = ?, error_code = 0, error_message = '', worker = NULL WHERE id = ?")
        .bind(1, static_cast<int>(kBatchSubmitted))
        .bind(2, id)
        .step();
    t.commit();
  }

  void discard(const std::string &id) override {
    Transaction t(*this);
    state(id);
    Statement(db(), "DELETE FROM jobs WHERE id = ?").bind(1, id).step();
    t.commit();
    std::remove(model_path(id).c_str());
    std::remove(solution_path(id).c_str());
  }

  std::string solution(const std::string &id) override {
    JobState s = state(id);
    if (s.status != kBatchCompleted)
      fail(TVR_ERROR_DATA_NOT_AVAILABLE, "The batch request '" + id + "' has no solution: it has not completed");
    return read_file(solution_path(id));
  }

  std::optional<Job> claim(const std::string &worker) override {
    Transaction t(*this);
    Statement pick(db(),
                   "SELECT id, params FROM jobs WHERE status = ? AND (worker IS NULL OR heartbeat < ?) "
                   "ORDER BY rowid LIMIT 1");
    pick.bind(1, static_cast<int>(kBatchSubmitted)).bind(2, now_seconds() - kClaimTimeoutSeconds);
    if (!pick.step()) return std::nullopt;
    Job job{pick.text(0), "", pick.text(1)};
    Statement(db(), "UPDATE jobs SET worker = ?, heartbeat = ? WHERE id = ?")
        .bind(1, worker)
        .bind(2, now_seconds())
        .bind(3, job.id)
        .step();
    t.commit();
    job.snapshot = read_file(model_path(job.id));
    return job;
  }

  bool renew(const std::string &id, const std::string &worker) override {
    Statement s(db(), "UPDATE jobs SET heartbeat = ? WHERE id = ? AND worker = ? AND status = ?");
    s.bind(1, now_seconds()).bind(2, id).bind(3, worker).bind(4, static_cast<int>(kBatchSubmitted)).step();
    return sqlite3_changes(db()) == 0;
  }

  void finish(const std::string &id, const std::string &worker, const JobOutcome &outcome) override {
    if (outcome.status == kBatchCompleted) write_file(solution_path(id), outcome.solution);
    Transaction t(*this);
    Statement owner(db(), "SELECT 1 FROM jobs WHERE id = ? AND worker = ? AND status = ?");
    owner.bind(1, id).bind(2, worker).bind(3, static_cast<int>(kBatchSubmitted));
    if (!owner.step()) return;  // aborted, discarded or taken over meanwhile
    set_status(id, outcome.status, outcome.error_code, outcome.error_message);
    t.commit();
  }

 private:
  sqlite3 *db() {
    if (db_ == nullptr) open();
    return db_;
  }

  void open() {
    make_directory(dir_ + "/jobs");
    std::string path = dir_ + "/jobs.sqlite";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      release();
      fail(TVR_ERROR_FILE_READ, "Cannot open the job database '" + path + "': " + message);
    }
    sqlite3_busy_handler(db_, wait_for_lock, nullptr);
    try {
      // Not WAL: its index is a file every connection maps into memory, and a connection that
      // opens a replaced or damaged database (a new file under the same name) truncates it under
      // the others, whose next read ends the process with SIGBUS. A rollback journal maps nothing.
      exec("PRAGMA journal_mode=DELETE");
      exec("PRAGMA synchronous=FULL");
      exec(
          "CREATE TABLE IF NOT EXISTS jobs (id TEXT PRIMARY KEY, status INTEGER NOT NULL, "
          "error_code INTEGER NOT NULL DEFAULT 0, error_message TEXT NOT NULL DEFAULT '', params TEXT NOT NULL, "
          "worker TEXT, heartbeat REAL)");
    } catch (...) {  // half set up: the next call opens afresh
      release();
      throw;
    }
  }

  // BEGIN IMMEDIATE: the write lock up front, so that two claimers never pick the same request.
  class Transaction {
   public:
    explicit Transaction(LocalStore &store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      store_.exec("COMMIT");
      done_ = true;
    }

   private:
    LocalStore &store_;
    bool done_ = false;
  };

  void exec(const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      fail(TVR_ERROR_INTERNAL, "Job database: " + message);
    }
  }

  void set_status(const std::string &id, int status, int error_code, const std::string &message) {
    Statement(db(), "UPDATE jobs SET status = ?, error_code = ?, error_message = ? WHERE id = ?")
        .bind(1, status)
        .bind(2, error_code)
        .bind(3, message)
        .bind(4, id)
        .step();
  }

  // Only ids that check_job_id accepted (32 hex digits) reach a path.
  std::string model_path(const std::string &id) const { return dir_ + "/jobs/" + id + ".model"; }
  std::string solution_path(const std::string &id) const { return dir_ + "/jobs/" + id + ".json"; }

  std::string dir_;
  sqlite3 *db_ = nullptr;
};

}  // namespace

std::unique_ptr<JobStore> open_local_store(const std::string &directory) {
  return std::make_unique<LocalStore>(directory);
}

}  // namespace tvr
