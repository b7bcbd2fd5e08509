#include "download/segment_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/segment_directory.h"
#include "download/segment_fetcher.h"
#include "platform/files.h"
#include "support/app_harness.h"
#include "support/test_http_server.h"

using namespace testing_support;

namespace {

// Far beyond any wait of a healthy run; reaching it is a failure, not a
// pace.
constexpr auto kGenerous = std::chrono::seconds(60);

// Rounds of growth; each adds a key, an init section and kRowsPerRound rows.
constexpr int kRounds = 24;
constexpr int kRowsPerRound = 3;
constexpr int kRows = kRounds * kRowsPerRound;
// Workers fetch every row's key and init section, half of them the init
// section first, the other half the key; copiers only copy rows and keys.
constexpr int kWorkers = 4;
constexpr int kCopiers = 2;

std::string KeyPath(int index) { return "/key/" + std::to_string(index); }
std::string InitPath(int index) { return "/init/" + std::to_string(index); }
std::string KeyBytes(int index) {
  std::string bytes = "key-" + std::to_string(index);
  bytes.resize(static_cast<size_t>(kKeyBytes), '.');
  return bytes;
}
std::string InitBody(int index) { return "init section " + std::to_string(index) + "\n"; }

// The last row of a round goes back to an earlier key and init section,
// which the session has fetched already.
int ResourceOfRow(int row) {
  const int round = row / kRowsPerRound;
  return row % kRowsPerRound == kRowsPerRound - 1 ? round / 2 : round;
}

PlannedSegment SegmentOfRow(const TestHttpServer& server, int row) {
  PlannedSegment segment;
  segment.address = server.Url("/seg/" + std::to_string(row) + ".ts");
  segment.seconds = 1.5 + row;
  segment.range = SegmentRange{1000 + row, 7 * row};
  segment.key = ResourceOfRow(row);
  segment.init = ResourceOfRow(row);
  segment.period = row % 5;
  for (size_t i = 0; i < segment.iv.size(); ++i) segment.iv[i] = static_cast<char>(row + i);
  return segment;
}

PlannedKey KeyOfIndex(const TestHttpServer& server, int index) {
  return PlannedKey{kAes128, server.Url(KeyPath(index))};
}

// How far the plan has grown, and which key and init requests the server
// has taken: the grower adds a round only once both requests of the round
// before are on their way, and the server answers them only once the next
// round is in, so the plan grows while workers wait for those resources.
class Pace {
 public:
  // Grower: `rows` are in the plan.
  void Grown(int rounds, int rows) {
    std::lock_guard lock(mutex_);
    rounds_ = rounds;
    rows_ = rows;
    changed_.notify_all();
  }
  // Reader: waits until `row` is in the plan; false on time-out.
  bool WaitForRow(int row) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return rows_ > row; });
  }
  // Server: a request for `path` of round `round` arrived; waits until the
  // round after it is in the plan (or there is none).
  void Requested(const std::string& path, int round) {
    std::unique_lock lock(mutex_);
    requested_.insert(path);
    changed_.notify_all();
    changed_.wait_for(lock, kGenerous, [&] { return rounds_ > round + 1 || rounds_ == kRounds; });
  }
  // Grower: waits until the key and the init section of `round` are being
  // fetched; false on time-out.
  bool WaitForRequests(int round) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] {
      return requested_.contains(KeyPath(round)) && requested_.contains(InitPath(round));
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int rounds_ = 0;
  int rows_ = 0;
  std::set<std::string> requested_;
};

// What one reader saw that it should not have.
struct Findings {
  std::vector<std::string> wrong;
  void Add(int row, const std::string& what) {
    wrong.push_back("row " + std::to_string(row) + ": " + what);
  }
};

// The copies of a row's segment and of its key match the plan.
void CheckCopies(SegmentSession& session, const TestHttpServer& server, int row,
                 Findings& findings) {
  const PlannedSegment segment = session.Segment(row);
  const PlannedSegment expected = SegmentOfRow(server, row);
  if (segment.address != expected.address || segment.seconds != expected.seconds ||
      segment.range != expected.range || segment.key != expected.key ||
      segment.init != expected.init || segment.period != expected.period ||
      segment.iv != expected.iv)
    return findings.Add(row, "segment differs from the planned one");
  if (session.KeyAt(segment.key) != KeyOfIndex(server, segment.key))
    findings.Add(row, "key differs from the planned one");
}

// A worker's part: every row in turn, as soon as it is planned, with its
// key and init section.
void FetchEveryRow(SegmentSession& session, const TestHttpServer& server, Pace& pace,
                   bool initFirst, Findings& findings) {
  for (int row = 0; row < kRows; ++row) {
    if (!pace.WaitForRow(row)) return findings.Add(row, "never planned");
    CheckCopies(session, server, row, findings);
    const int index = ResourceOfRow(row);
    auto init = [&] {
      if (!session.Init(index)) findings.Add(row, "init section not fetched");
    };
    auto key = [&] {
      if (session.Key(index) != KeyBytes(index)) findings.Add(row, "wrong key bytes");
    };
    if (initFirst) {
      init();
      key();
    } else {
      key();
      init();
    }
  }
}

// Copies every planned row again and again until the plan is complete.
// `planned` only says how far to read, it orders nothing: the copies rely
// on the session alone.
void CopyPlannedRows(SegmentSession& session, const TestHttpServer& server,
                     const std::atomic<int>& planned, Findings& findings) {
  for (;;) {
    const int rows = planned.load(std::memory_order_relaxed);
    for (int row = 0; row < rows; ++row) CheckCopies(session, server, row, findings);
    if (rows == kRows) return;
  }
}

TEST(SegmentSession, PlanGrowsWhileWorkersFetchEachKeyAndInitSectionOnce) {
  AppHarness::Options options;
  options.installTranscoder = false;
  options.start = false;
  AppHarness harness(options);
  AppContext& context = harness.context();
  ASSERT_TRUE(MakeDirectoryPath(context.TempDirectory()));

  TestHttpServer server;
  Pace pace;
  for (int i = 0; i < kRounds; ++i) {
    server.Handle(KeyPath(i), [&pace, i](const RecordedRequest&) {
      pace.Requested(KeyPath(i), i);
      return HttpReply::Ok(KeyBytes(i));
    });
    server.Handle(InitPath(i), [&pace, i](const RecordedRequest&) {
      pace.Requested(InitPath(i), i);
      return HttpReply::Ok(InitBody(i));
    });
  }

  SegmentSession session(context, std::make_shared<SegmentPlan>());
  std::atomic<int> planned{0};
  std::vector<Findings> findings(kWorkers + kCopiers);
  std::vector<std::thread> readers;
  for (int r = 0; r < kWorkers + kCopiers; ++r) {
    Findings& mine = findings[static_cast<size_t>(r)];
    readers.emplace_back([&, r] {
      if (r < kWorkers) return FetchEveryRow(session, server, pace, r % 2 == 0, mine);
      CopyPlannedRows(session, server, planned, mine);
    });
  }

  bool paced = true;
  for (int round = 0; round < kRounds; ++round) {
    session.Grow([&](SegmentPlan& plan) {
      plan.keys.push_back(KeyOfIndex(server, round));
      plan.inits.push_back(PlannedInit{server.Url(InitPath(round)), std::nullopt});
      for (int row = round * kRowsPerRound; row < (round + 1) * kRowsPerRound; ++row)
        plan.segments.push_back(SegmentOfRow(server, row));
    });
    planned.store((round + 1) * kRowsPerRound, std::memory_order_relaxed);
    pace.Grown(round + 1, (round + 1) * kRowsPerRound);
    if (round + 1 < kRounds) paced = pace.WaitForRequests(round) && paced;
  }
  for (std::thread& reader : readers) reader.join();

  EXPECT_TRUE(paced);
  for (int r = 0; r < kWorkers + kCopiers; ++r) {
    SCOPED_TRACE("reader " + std::to_string(r));
    EXPECT_EQ(findings[static_cast<size_t>(r)].wrong, std::vector<std::string>());
  }
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE("resource " + std::to_string(i));
    EXPECT_EQ(server.RequestsTo(KeyPath(i)).size(), 1u);
    EXPECT_EQ(server.RequestsTo(InitPath(i)).size(), 1u);
    EXPECT_EQ(ReadWholeFile(context.TempDirectory() + InitSectionFileName(i)), InitBody(i));
  }
}

}  // namespace
