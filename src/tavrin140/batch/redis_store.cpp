// The shared job queue on a Redis server: workers on any machine take requests from one list. A
// taken request stays in a claims set with a deadline that its worker keeps renewing; a request
// whose worker stopped (killed, machine lost) is put back in the queue once its deadline passed.
// Every change of state is one server-side script, so it is atomic however many workers run.
#include <hiredis/hiredis.h>

#include <cstdlib>
#include <vector>

#include "batch/job_store.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

// Each request is one hash under this prefix plus its id: submit writes status, error_code,
// error_message, params and model, a claim adds worker, and finish adds solution. Statuses are
// stored as decimal text, so the scripts compare them as strings with the std::to_string values
// they are passed.
constexpr const char *kPrefix = "tavrin140:job:";
// New ids are pushed on the left and popped on the right, so the oldest waiting request goes
// first. An id whose claim ran out is pushed on the right, ahead of all that wait.
constexpr const char *kQueue = "tavrin140:queue";
// Sorted set of claimed ids, scored by deadline in seconds of the server's clock. Renew and finish
// both need the id to be in here, so once a claim call has swept it out, the old worker has lost
// the request even while the hash still names it.
constexpr const char *kClaims = "tavrin140:claims";

// The server's clock, so that the deadlines of workers on different machines agree.
constexpr const char *kNow = "local t = redis.call('TIME') local now = tonumber(t[1]) + tonumber(t[2]) / 1e6 ";

// KEYS: queue, claims. ARGV: prefix, submitted status, worker, claim seconds.
constexpr const char *kClaimScript =
    "local expired = redis.call('ZRANGEBYSCORE', KEYS[2], '-inf', now) "
    "for _, id in ipairs(expired) do "
    "  redis.call('ZREM', KEYS[2], id) "
    "  if redis.call('HGET', ARGV[1] .. id, 'status') == ARGV[2] then redis.call('RPUSH', KEYS[1], id) end "
    "end "
    "while true do "
    "  local id = redis.call('RPOP', KEYS[1]) "
    "  if not id then return nil end "
    "  local key = ARGV[1] .. id "
    "  if redis.call('HGET', key, 'status') == ARGV[2] then "
    "    redis.call('HSET', key, 'worker', ARGV[3]) "
    "    redis.call('ZADD', KEYS[2], now + tonumber(ARGV[4]), id) "
    "    return {id, redis.call('HGET', key, 'params'), redis.call('HGET', key, 'model')} "
    "  end "
    "end";

// KEYS: claims. ARGV: prefix, submitted status, worker, claim seconds, id. 1: keep solving.
constexpr const char *kRenewScript =
    "local key = ARGV[1] .. ARGV[5] "
    "if redis.call('HGET', key, 'worker') ~= ARGV[3] or redis.call('HGET', key, 'status') ~= ARGV[2] "
    "   or not redis.call('ZSCORE', KEYS[1], ARGV[5]) then return 0 end "
    "redis.call('ZADD', KEYS[1], now + tonumber(ARGV[4]), ARGV[5]) "
    "return 1";

// KEYS: claims. ARGV: prefix, submitted status, worker, id, status, code, message, solution.
constexpr const char *kFinishScript =
    "local key = ARGV[1] .. ARGV[4] "
    "if redis.call('HGET', key, 'worker') ~= ARGV[3] or redis.call('HGET', key, 'status') ~= ARGV[2] "
    "   or not redis.call('ZSCORE', KEYS[1], ARGV[4]) then return 0 end "
    "redis.call('ZREM', KEYS[1], ARGV[4]) "
    "redis.call('HSET', key, 'status', ARGV[5], 'error_code', ARGV[6], 'error_message', ARGV[7], 'solution', ARGV[8]) "
    "redis.call('HINCRBY', key, 'finished', 1) "
    "return 1";

// KEYS: queue, claims. ARGV: prefix, id, aborted, completed, failed. -1 unknown, -2 ended.
constexpr const char *kAbortScript =
    "local key = ARGV[1] .. ARGV[2] "
    "local status = redis.call('HGET', key, 'status') "
    "if not status then return -1 end "
    "if status == ARGV[4] or status == ARGV[5] then return -2 end "
    "redis.call('HSET', key, 'status', ARGV[3], 'error_code', '0', 'error_message', 'Aborted') "
    "redis.call('LREM', KEYS[1], 0, ARGV[2]) "
    "redis.call('ZREM', KEYS[2], ARGV[2]) "
    "return 1";

// KEYS: queue. ARGV: prefix, id, submitted, aborted, failed. -1 unknown, -2 not retriable.
constexpr const char *kRetryScript =
    "local key = ARGV[1] .. ARGV[2] "
    "local status = redis.call('HGET', key, 'status') "
    "if not status then return -1 end "
    "if status ~= ARGV[4] and status ~= ARGV[5] then return -2 end "
    "redis.call('HSET', key, 'status', ARGV[3], 'error_code', '0', 'error_message', '', 'worker', '') "
    "redis.call('LPUSH', KEYS[1], ARGV[2]) "
    "return 1";

// KEYS: queue, claims. ARGV: prefix, id. -1 unknown.
constexpr const char *kDiscardScript =
    "if redis.call('DEL', ARGV[1] .. ARGV[2]) == 0 then return -1 end "
    "redis.call('LREM', KEYS[1], 0, ARGV[2]) "
    "redis.call('ZREM', KEYS[2], ARGV[2]) "
    "return 1";

// Frees the reply on each way out of a scope, also when fail throws while a Reply is held.
struct ReplyDeleter {
  void operator()(redisReply *r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// The length comes from the reply and not from a terminating zero, so a model with zero bytes
// inside comes through whole. A nil or an integer gives an empty string; where a missing field
// matters, the caller must test the type first.
std::string text_of(const redisReply *r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                               : std::string();
}

// One instance owns one blocking connection, which hiredis does not allow several threads to use
// at once. Submit, state and solution send plain commands, while the steps that depend on the
// current status or claim run as scripts, so nothing can change between their test and their
// write.
class RedisStore final : public JobStore {
 public:
  RedisStore(const std::string &server, const std::string &password) {
    std::string address = server.rfind("redis://", 0) == 0 ? server.substr(8) : server;
    size_t colon = address.rfind(':');
    std::string host = colon == std::string::npos ? address : address.substr(0, colon);
    int port = 6379;
    if (colon != std::string::npos) {
      char *end = nullptr;
      long p = std::strtol(address.c_str() + colon + 1, &end, 10);
      // An empty port, as in "box:", parses as 0 and fails the range test; in "box:7000/1" the
      // parse stops at the slash and fails the *end test.
      if (*end != '\0' || p <= 0 || p > 65535)
        fail(TVR_ERROR_INVALID_ARGUMENT, "Invalid batch server address '" + server + "'");
      port = static_cast<int>(p);
    }
    where_ = host + ":" + std::to_string(port);
    timeval timeout{10, 0};
    ctx_ = redisConnectWithTimeout(host.c_str(), port, timeout);
    if (!ctx_ || ctx_->err) {
      // The text must be copied before redisFree, since errstr lives inside the context. A null
      // context means that hiredis could not allocate one.
      std::string why = ctx_ ? ctx_->errstr : "out of memory";
      redisFree(ctx_);
      ctx_ = nullptr;
      fail(TVR_ERROR_NETWORK, "Cannot reach the batch server at " + where_ + ": " + why);
    }
    redisSetTimeout(ctx_, timeout);
    // The password is sent to the server and nowhere else: not logged, not kept in any message.
    if (!password.empty()) command({"AUTH", password});
  }
  ~RedisStore() override { redisFree(ctx_); }

  std::string submit(const std::string &snapshot, const std::string &params) override {
    std::string id = new_job_id();
    command({"HSET", kPrefix + id, "status", std::to_string(kBatchSubmitted), "error_code", "0", "error_message", "",
             "params", params, "model", snapshot});
    // Pushed only after the hash is written: a claim drops a popped id that has no submitted
    // status, so the reverse order could lose the request.
    command({"LPUSH", kQueue, id});
    return id;
  }

  JobState state(const std::string &id) override {
    check_job_id(id);
    Reply r = command({"HMGET", kPrefix + id, "status", "error_code", "error_message"});
    // HMGET answers a missing key with three nils and no error, so a status that is not a string
    // means an unknown id.
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3 || r->element[0]->type != REDIS_REPLY_STRING)
      job_not_available(id);
    return {std::atoi(text_of(r->element[0]).c_str()), std::atoi(text_of(r->element[1]).c_str()),
            text_of(r->element[2])};
  }

  void abort(const std::string &id) override {
    check_job_id(id);
    // Aborting an already aborted request succeeds again. A worker still solving it finds out at
    // its next renew, which sees the changed status.
    long long done = script(
        kAbortScript, {kQueue, kClaims},
        {kPrefix, id, std::to_string(kBatchAborted), std::to_string(kBatchCompleted), std::to_string(kBatchFailed)});
    if (done == -1) job_not_available(id);
    if (done == -2) fail(TVR_ERROR_INVALID_ARGUMENT, "The batch request '" + id + "' has ended and cannot be aborted");
  }

  void retry(const std::string &id) override {
    check_job_id(id);
    // The request goes behind those already waiting. The script also clears the worker field, so a
    // late renew or finish from the earlier worker no longer matches.
    long long done = script(
        kRetryScript, {kQueue},
        {kPrefix, id, std::to_string(kBatchSubmitted), std::to_string(kBatchAborted), std::to_string(kBatchFailed)});
    if (done == -1) job_not_available(id);
    if (done == -2) fail(TVR_ERROR_INVALID_ARGUMENT, "Only a failed or aborted batch request can be retried");
  }

  void discard(const std::string &id) override {
    check_job_id(id);
    // Model, params and solution share one hash, so a single DEL removes them together; a worker
    // still on the request then fails the script's owner test.
    if (script(kDiscardScript, {kQueue, kClaims}, {kPrefix, id}) == -1) job_not_available(id);
  }

  std::string solution(const std::string &id) override {
    if (state(id).status != kBatchCompleted)
      fail(TVR_ERROR_DATA_NOT_AVAILABLE, "The batch request '" + id + "' has no solution: it has not completed");
    Reply r = command({"HGET", kPrefix + id, "solution"});
    // State and this read are two commands, so a discard can come between them; the nil it leaves
    // is reported as an unknown id.
    if (r->type != REDIS_REPLY_STRING) job_not_available(id);
    return text_of(r.get());
  }

  std::optional<Job> claim(const std::string &worker) override {
    Reply r = eval(kClaimScript, {kQueue, kClaims},
                   {kPrefix, std::to_string(kBatchSubmitted), worker, std::to_string(kClaimTimeoutSeconds)});
    // With no request to hand out the script returns nil, which is not an array.
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3) return std::nullopt;
    // The script answers id, params, model, but Job holds the snapshot before the params, hence 0,
    // 2, 1.
    return Job{text_of(r->element[0]), text_of(r->element[2]), text_of(r->element[1])};
  }

  // True tells the worker to stop: the request was aborted, discarded, retried or taken over.
  // Otherwise the deadline moves to kClaimTimeoutSeconds from now.
  bool renew(const std::string &id, const std::string &worker) override {
    return script(kRenewScript, {kClaims},
                  {kPrefix, std::to_string(kBatchSubmitted), worker, std::to_string(kClaimTimeoutSeconds), id}) != 1;
  }

  void finish(const std::string &id, const std::string &worker, const JobOutcome &outcome) override {
    // A result that no longer belongs to this worker makes the script return 0 and is dropped
    // without an error. One that is merely past its deadline is still stored if no claim call has
    // swept the id out.
    script(kFinishScript, {kClaims},
           {kPrefix, std::to_string(kBatchSubmitted), worker, id, std::to_string(outcome.status),
            std::to_string(outcome.error_code), outcome.error_message, outcome.solution});
  }

 private:
  // Arguments travel with their lengths, so binary snapshots and empty strings need no quoting.
  // The pointers in argv lead into args, which must stay unchanged until the call returns.
  Reply command(const std::vector<std::string> &args) {
    std::vector<const char *> argv;
    std::vector<size_t> lengths;
    for (const std::string &a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    Reply r(
        static_cast<redisReply *>(redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lengths.data())));
    if (!r) fail(TVR_ERROR_NETWORK, "Lost the batch server at " + where_ + ": " + ctx_->errstr);
    if (r->type == REDIS_REPLY_ERROR)
      fail(TVR_ERROR_NETWORK, "The batch server at " + where_ + " refused: " + text_of(r.get()));
    return r;
  }

  Reply eval(const char *body, std::initializer_list<std::string> keys, std::initializer_list<std::string> args) {
    // Putting kNow in front is what gives the script bodies their local `now`. EVAL needs the key
    // count to split KEYS from ARGV: two keys and three arguments give "2" followed by five
    // strings.
    std::vector<std::string> argv{"EVAL", std::string(kNow) + body, std::to_string(keys.size())};
    argv.insert(argv.end(), keys);
    argv.insert(argv.end(), args);
    return command(argv);
  }

  long long script(const char *body, std::initializer_list<std::string> keys, std::initializer_list<std::string> args) {
    Reply r = eval(body, keys, args);
    // A reply of another type counts as 0, which renew takes as a claim lost.
    return r->type == REDIS_REPLY_INTEGER ? r->integer : 0;
  }

  redisContext *ctx_ = nullptr;
  std::string where_;
};

}  // namespace

std::unique_ptr<JobStore> open_redis_store(const std::string &server, const std::string &password) {
  return std::make_unique<RedisStore>(server, password);
}

}  // namespace tvr
