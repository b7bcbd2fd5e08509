#include "tasks/download_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <unistd.h>

#include <cerrno>

#include "download/segment_directory.h"
#include "download/worker_pool.h"
#include "support/media_like_body.h"
#include "support/status_recorder.h"
#include "support/task_fixture.h"

using namespace testing_support;

// Calls `changed` on the writing thread after every change of the list.
class CellWatcher : public ControlObserver {
 public:
  CellWatcher(ListView& list, std::function<void()> changed)
      : list_(list), changed_(std::move(changed)) {
    list_.SetObserver(this);
  }
  ~CellWatcher() override { list_.SetObserver(nullptr); }
  void ControlChanged(Control&) override { changed_(); }

 private:
  ListView& list_;
  std::function<void()> changed_;
};

class DownloadTest : public TaskFixture {
 public:
  std::vector<std::string> Bodies(int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back(Body(i));
    return bodies;
  }
  // What segment i holds.
  static std::string Body(int i) { return MediaLikeBody("segment " + std::to_string(i) + "\n"); }
  Text Tmp() { return context().TempDirectory(); }
};

TEST_F(DownloadTest, ThreadCountLimitsWorkersAndEveryRowIsFetchedOnce) {
  struct Case {
    const char* threads;
    int rows;
    int maxConcurrent;
  } cases[] = {{"10", 25, 10}, {"10", 3, 3}, {"abc", 4, 1}, {"0", 4, 1}, {" -2", 3, 1}};
  int task = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    std::atomic<int> active{0}, peak{0};
    const std::string prefix = "/t" + std::to_string(task) + "/";
    std::string playlist;
    for (int i = 0; i < c.rows; ++i) {
      const std::string path = prefix + std::to_string(i) + ".ts";
      server.Handle(path, [&](const RecordedRequest&) {
        const int now = ++active;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        // Long enough for the others to pile up if the driver let them.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --active;
        return HttpReply::Ok(MediaLikeBody("x"));
      });
      playlist += server.Url(path).substr(5) + "\n";
    }
    server.Serve(prefix + "index.m3u8", HttpReply::Ok(playlist));
    window().编辑框_线程数.SetText(c.threads);
    Add(server.Url(prefix + "index.m3u8"), "task" + std::to_string(task++));
    ASSERT_TRUE(RunToEnd());
    std::vector<std::string> fetched = RequestedPaths(prefix);
    fetched.erase(std::remove(fetched.begin(), fetched.end(), prefix + "index.m3u8"),
                  fetched.end());
    std::sort(fetched.begin(), fetched.end());
    std::vector<std::string> expected;
    for (int i = 0; i < c.rows; ++i) expected.push_back(prefix + std::to_string(i) + ".ts");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fetched, expected);
    EXPECT_LE(peak.load(), c.maxConcurrent);
    EXPECT_GE(peak.load(), 1);
    EXPECT_TRUE(context().shared.DownloadIdle);
  }
}

TEST_F(DownloadTest, FailedSegmentsAreNotSuccessesAndTheTaskDoesNotMerge) {
  ServePlaylist("/index.m3u8", Bodies(5));
  server.Serve("/seg/1.ts", HttpReply::Ok("not here", 404));
  HttpReply cut = HttpReply::Ok(std::string(5000, 'c'));
  cut.closeAfterBodyBytes = 100;
  server.Serve("/seg/3.ts", cut);
  // Busy twice, then fine: retried within the run.
  server.ServeSequence("/seg/4.ts", {HttpReply::Ok("busy", 503), HttpReply::Ok("busy", 503)},
                       HttpReply::Ok(Body(4)));
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "失败");
  std::atomic<int> doneAtFailure{-1};
  CellWatcher watcher(tasks(), [&] {
    if (Status(task) == "下载失败") doneAtFailure = context().shared.SegmentDoneCount.load();
  });
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("下载失败", Status(task));
  const std::vector<Text> expected = {"下载成功", "下载失败", "下载成功", "下载失败", "下载成功"};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TEXT_EQ(expected[row], segments().GetCell(row, 1));
    EXPECT_EQ(FileExists(Tmp() + SegmentFileName(row)), expected[row] == "下载成功");
    EXPECT_FALSE(FileExists(Tmp() + SegmentPartName(row)));
  }
  EXPECT_EQ(ReadWholeFile(Tmp() + "tmp_4"), Body(4));
  EXPECT_EQ(server.RequestsTo("/seg/1.ts").size(), 1u);  // a 404 is not retried
  EXPECT_EQ(server.RequestsTo("/seg/3.ts").size(), 3u);
  EXPECT_EQ(server.RequestsTo("/seg/4.ts").size(), 3u);
  EXPECT_FALSE(FileExists(save + "失败.mp4"));
  // The counter, read when the task is marked failed (it is reset at the
  // run's end), saw only the three segments that arrived.
  ASSERT_EQ(doneAtFailure.load(), 3);
  EXPECT_TRUE(context().shared.DownloadIdle);
}

TEST_F(DownloadTest, ResumingAFailedTaskFetchesOnlyItsMissingRows) {
  ServePlaylist("/index.m3u8", Bodies(4));
  server.ServeSequence("/seg/2.ts", {HttpReply::Ok("", 404)}, HttpReply::Ok(Body(2)));
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "续传");
  ASSERT_TRUE(RunToEnd());
  ASSERT_TEXT_EQ("下载失败", Status(task));
  const size_t before = server.RequestCount();
  ASSERT_TRUE(RunToEnd());
  // The second run: URL check, playlist, and segment 2 alone.
  std::vector<std::string> again;
  const auto requests = server.Requests();
  for (size_t i = before; i < requests.size(); ++i) again.push_back(requests[i].path());
  EXPECT_EQ(again, (std::vector<std::string>{"/index.m3u8", "/index.m3u8", "/seg/2.ts"}));
  // All four arrived, so the task went on to the merge.
  EXPECT_NE(Status(task), "下载失败");
  EXPECT_NE(Status(task), "开始下载");
}

// Stands in for a network file system that reports a lost write when the
// file of segment 1 is closed: the descriptor is released, the close fails.
int CloseLosingSegmentOne(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  const bool lost = length > 0 && std::string_view(target, static_cast<size_t>(length))
                                      .ends_with("/" + std::string(SegmentPartName(1)));
  const int closed = ::close(fd);
  if (!lost) return closed;
  errno = EIO;
  return -1;
}

TEST_F(DownloadTest, ASegmentFileThatDidNotCloseIsNoSegmentAndTheResumeFetchesIt) {
  ServePlaylist("/index.m3u8", Bodies(3));
  context().segmentFileCalls = {&CloseLosingSegmentOne};
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "关闭");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("下载失败", Status(task));
  EXPECT_TEXT_EQ("下载失败", segments().GetCell(1, 1));
  EXPECT_FALSE(FileExists(Tmp() + SegmentFileName(1)));
  EXPECT_FALSE(FileExists(Tmp() + SegmentPartName(1)));
  EXPECT_EQ(ReadWholeFile(Tmp() + SegmentFileName(0)), Body(0));
  EXPECT_EQ(ReadWholeFile(Tmp() + SegmentFileName(2)), Body(2));
  // Tried again like a body cut short.
  EXPECT_EQ(server.RequestsTo("/seg/1.ts").size(), 3u);

  context().segmentFileCalls = SystemOutputFileCalls();
  const size_t before = server.RequestCount();
  ASSERT_TRUE(RunToEnd());
  std::vector<std::string> again;
  const auto requests = server.Requests();
  for (size_t i = before; i < requests.size(); ++i) again.push_back(requests[i].path());
  EXPECT_EQ(again, (std::vector<std::string>{"/index.m3u8", "/index.m3u8", "/seg/1.ts"}));
  EXPECT_NE(Status(task), "下载失败");
  EXPECT_NE(Status(task), "开始下载");
}

TEST_F(DownloadTest, LeftoversAndOtherTasksFilesNeverStandForASegment) {
  ServePlaylist("/index.m3u8", Bodies(3));
  MakeDirectoryPath(Tmp());
  // Another task's files, and a half-written file of a crash.
  PrepareSegmentDirectory(Tmp(), "/elsewhere/\tother", {"http://x/0", "http://x/1"});
  WriteWholeFile(Tmp() + "tmp_0", "other task's bytes");
  WriteWholeFile(Tmp() + "tmp_2.part", "half");
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "干净");
  StatusRecorder recorder(tasks(), task);
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(recorder.Saw("开始合并"));
  // Every segment was fetched; the merged file holds exactly their bytes,
  // in row order (the transcoder then refuses the fake media).
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(server.RequestsTo("/seg/" + std::to_string(i) + ".ts").size(), 1u);
  EXPECT_EQ(ReadWholeFile(save + "干净.mp4"), Body(0) + Body(1) + Body(2));
}

// Holds every segment request until the test lets it go, so the test can
// look at the pool while all workers are busy.
class HeldSegments {
 public:
  HeldSegments(TestHttpServer& server, const std::string& prefix, int rows) {
    for (int i = 0; i < rows; ++i) {
      const std::string path = prefix + std::to_string(i) + ".ts";
      server.Handle(path, [this](const RecordedRequest&) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return HttpReply::Ok(MediaLikeBody("x"));
      });
      playlist += server.Url(path).substr(5) + "\n";
    }
  }
  ~HeldSegments() { Release(); }
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::string playlist;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool released_ = false;
};

TEST_F(DownloadTest, ThePoolHoldsNoMoreItemsThanFreeWorkers) {
  // 10 workers, 200 rows: once all ten are busy (held by the server), no
  // item may wait in the pool; before, all 200 rows were posted at once.
  HeldSegments held(server, "/q/", 200);
  server.Serve("/q/index.m3u8", HttpReply::Ok(held.playlist));
  window().编辑框_线程数.SetText("10");
  Add(server.Url("/q/index.m3u8"), "队列");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(held.WaitForArrivals(10));
  WorkerPool& pool = context().pool;
  ASSERT_TRUE(WaitUntil([&] { return pool.GetBusyCount() == 10; }));
  EXPECT_EQ(pool.GetQueuedCount(), 0);
  EXPECT_EQ(pool.GetThreadCount(), 10);
  held.Release();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(RequestedPaths("/q/").size(), 202u);  // check, playlist and 200 rows
}

TEST_F(DownloadTest, AHugeThreadCountIsCappedAtTheWorkerCeiling) {
  HeldSegments held(server, "/cap/", 100);
  server.Serve("/cap/index.m3u8", HttpReply::Ok(held.playlist));
  window().编辑框_线程数.SetText("99999");
  Add(server.Url("/cap/index.m3u8"), "上限");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(held.WaitForArrivals(kMaxSegmentWorkers));
  WorkerPool& pool = context().pool;
  ASSERT_TRUE(WaitUntil([&] { return pool.GetBusyCount() == kMaxSegmentWorkers; }));
  EXPECT_EQ(pool.GetThreadCount(), kMaxSegmentWorkers);
  EXPECT_EQ(pool.GetQueuedCount(), 0);
  held.Release();
  ASSERT_TRUE(WaitForRunEnd());
}

// A floor rate that a test can see fire: below 100 bytes a second for one
// second.
AppHarness::Options WithQuickFloor() {
  AppHarness::Options options;
  options.http.lowSpeedBytesPerSecond = 100;
  options.http.lowSpeedWindowSeconds = 1;
  return options;
}

class BoundedDownloadTest : public TaskFixture {
 protected:
  BoundedDownloadTest() : TaskFixture(WithQuickFloor()) {}
  static std::string Body(int i) { return DownloadTest::Body(i); }
  Text Tmp() { return context().TempDirectory(); }
};

TEST_F(BoundedDownloadTest, TricklingAndOversizedSegmentsFailTheirRowsAndResumeLater) {
  ServePlaylist("/index.m3u8", {Body(0), Body(1), Body(2)});
  // A few bytes a second, for ever: abandoned like a time-out, and retried.
  HttpReply trickle = HttpReply::Ok("");
  trickle.fillBodyBytes = 1'000'000;
  trickle.bodyBytesPerSecond = 5;
  server.Serve("/seg/1.ts", trickle);
  // Announced far beyond what any segment is: refused at once.
  HttpReply huge = HttpReply::Ok("");
  huge.fillBodyBytes = std::uint64_t{2} << 30;
  server.Serve("/seg/2.ts", huge);
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "限制");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("下载失败", Status(task));
  EXPECT_TEXT_EQ("下载成功", segments().GetCell(0, 1));
  EXPECT_TEXT_EQ("下载失败", segments().GetCell(1, 1));
  EXPECT_TEXT_EQ("下载失败", segments().GetCell(2, 1));
  EXPECT_EQ(server.RequestsTo("/seg/1.ts").size(), 3u);  // a stalled transfer is retried
  for (int row = 1; row <= 2; ++row) {
    EXPECT_FALSE(FileExists(Tmp() + SegmentFileName(row)));
    EXPECT_FALSE(FileExists(Tmp() + SegmentPartName(row)));
  }
  // The server behaves again: the resume fetches the two rows and merges.
  server.Serve("/seg/1.ts", HttpReply::Ok(Body(1)));
  server.Serve("/seg/2.ts", HttpReply::Ok(Body(2)));
  StatusRecorder recorder(tasks(), task);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(recorder.Saw("开始合并"));
  EXPECT_EQ(server.RequestsTo("/seg/0.ts").size(), 1u);
  EXPECT_EQ(ReadWholeFile(save + "限制.mp4"), Body(0) + Body(1) + Body(2));
}
