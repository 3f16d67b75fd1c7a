// Delivery of the outbox: one connection kept open while it works, dropped and retried after a
// doubling backoff when it does not.
#include "evaders/delivery_worker.h"


#include "evaders/outbox.h"

namespace evaders {

namespace {

// Lines per transaction: one commit and one position update carry this many lines.
constexpr std::size_t kBatchLines = 200;

void Add(DeliveryCounts& into, const DeliveryCounts& counts) {
  into.added += counts.added;
  into.alreadyThere += counts.alreadyThere;
  into.refused += counts.refused;
  into.connectAttempts += counts.connectAttempts;
}

// Sends `lines` in one transaction. A row the server refuses ends the transaction, so the
// batch is then sent again one line per transaction, and only that line is counted refused.
ServerResult DeliverBatch(Connection& connection, const PendingLine* lines, std::size_t count, bool oneByOne,
                          DeliveryCounts& counts) {
  DeliveryCounts batch;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<EvaderLine> line = ParseOutboxLine(lines[i].text);
    if (!line) {
      ++batch.refused;  // the torn start of a line whose writer died
      continue;
    }
    bool added = false;
    ServerResult result = AddSighting(connection, *line, added);
    if (result.failure == ServerFailure::kRowRefused && oneByOne) {
      Rollback(connection);
      ++batch.refused;
      continue;
    }
    if (result.failure == ServerFailure::kRowRefused) {
      Rollback(connection);
      for (std::size_t k = 0; k < count; ++k) {
        if (ServerResult single = DeliverBatch(connection, lines + k, 1, true, counts); !single.ok()) return single;
      }
      return {};
    }
    if (!result.ok()) {
      Rollback(connection);
      return result;
    }
    ++(added ? batch.added : batch.alreadyThere);
  }
  if (ServerResult committed = Commit(connection); !committed.ok()) return committed;
  Add(counts, batch);
  return {};
}

}  // namespace

ServerResult DeliverPending(Connection& connection, std::string_view directory, DeliveryCounts& counts) {
  const std::vector<PendingLine> pending = PendingOutboxLines(directory);
  for (std::size_t start = 0; start < pending.size(); start += kBatchLines) {
    const std::size_t count = std::min(kBatchLines, pending.size() - start);
    if (ServerResult result = DeliverBatch(connection, &pending[start], count, false, counts); !result.ok()) {
      return result;
    }
    // After the server committed the batch: a death before this sends it again, as the rows it has.
    MarkDelivered(directory, pending[start + count - 1].endPosition);
  }
  return {};
}

std::string FailureNotice(ServerFailure failure) {
  switch (failure) {
    case ServerFailure::kLoginRefused:
      return "总部黑名单数据库拒绝了本岗亭的登录（用户名或密码不对），请检查 site.ini 的 evader_list。"
             "记录照常写入记录文件，改正后会补传。";
    case ServerFailure::kTableMissing:
      return "总部黑名单数据库中没有 evader_sighting 表，请在服务器上用 psql 运行 evader_list.sql。"
             "记录照常写入记录文件，建表后会补传。";
    case ServerFailure::kDriverMissing:
      return "未找到 ODBC 驱动 PostgreSQL Unicode，请安装 psqlODBC。记录照常写入记录文件。";
    default:
      return {};
  }
}

DeliveryWorker::DeliveryWorker(DeliveryOptions options) : options_(std::move(options)) {}

DeliveryWorker::~DeliveryWorker() { Stop(); }

void DeliveryWorker::Start() { worker_.Start([this] { Run(); }); }

void DeliveryWorker::Stop() { worker_.Stop(); }

void DeliveryWorker::Wake() {
  {
    std::lock_guard<std::mutex> hold(worker_.lock);
    woken_ = true;
  }
  worker_.changed.notify_all();
}

DeliveryCounts DeliveryWorker::Counts() {
  std::lock_guard<std::mutex> hold(worker_.lock);
  return counts_;
}

std::uint64_t DeliveryWorker::CurrentBackoffMs() {
  std::lock_guard<std::mutex> hold(worker_.lock);
  return backoffMs_;
}

void DeliveryWorker::Pause(std::uint64_t ms) {
  std::unique_lock<std::mutex> hold(worker_.lock);
  worker_.changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return worker_.stop; });
}

void DeliveryWorker::Run() {
  Connection connection;
  ServerFailure told = ServerFailure::kNone;  // the failure a notice went out for
  std::uint64_t backoff = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(worker_.lock);
      if (worker_.stop) break;
      woken_ = false;
    }
    // Lines a full disk held back go to the outbox first, once there is room again.
    AppendHeldLines(options_.directory);
    DeliveryCounts counts;
    ServerResult result;
    if (!connection.open()) {
      ++counts.connectAttempts;
      result = Connect(connection, options_.connectionString);
    }
    if (result.ok()) result = DeliverPending(connection, options_.directory, counts);
    if (!result.ok()) Disconnect(connection);
    {
      std::lock_guard<std::mutex> hold(worker_.lock);
      Add(counts_, counts);
    }
    if (result.ok()) {
      if (told != ServerFailure::kNone && options_.log) options_.log("黑名单数据库恢复，补传完成");
      told = ServerFailure::kNone;
      backoff = 0;
      {
        std::lock_guard<std::mutex> hold(worker_.lock);
        backoffMs_ = 0;
      }
      // Wait for the next line; look again every few seconds in case a wake was missed.
      std::unique_lock<std::mutex> hold(worker_.lock);
      worker_.changed.wait_for(hold, std::chrono::seconds(5), [this] { return worker_.stop || woken_; });
      continue;
    }
    if (options_.log) options_.log("黑名单数据库：" + result.message);
    const std::string notice = FailureNotice(result.failure);
    if (!notice.empty() && result.failure != told && options_.notify) options_.notify(notice);
    if (result.failure != ServerFailure::kUnreachable || told == ServerFailure::kNone) told = result.failure;
    backoff = NextBackoffMs(backoff, options_.firstBackoffMs, options_.longestBackoffMs);
    {
      std::lock_guard<std::mutex> hold(worker_.lock);
      backoffMs_ = backoff;
    }
    Pause(backoff);
  }
  Disconnect(connection);
}

}  // namespace evaders
