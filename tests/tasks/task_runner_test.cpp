/*
 * Runs the task runner end to end through TaskFixture. Tests add rows to the task list, start them
 * with the start button or RunToEnd, and serve playlists and segments from a local test server.
 * They then check statuses, segment rows, desktop messages, files and request counts. Gate holds a
 * server handler until the test opens it, so a test can edit the task list while the runner waits
 * on that request.
 */
#include "tasks/task_runner.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "download/segment_directory.h"
#include "support/status_recorder.h"
#include "support/task_fixture.h"

using namespace testing_support;

namespace {

// Holds requests until opened, so a test can act while a task is running.
class Gate {
 public:
  // Waits at most 10 seconds, so a test that fails before Open cannot hang the server thread. The
  // predicate also covers an Open that came before Wait.
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }
  // open_ is set under the lock before notifying, so a waiter that checks the predicate cannot
  // miss the change.
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace

// TaskFixture supplies the server, the harness, the window and helpers such as Add, RunToEnd and
// Status.
class TaskRunnerTest : public TaskFixture {};

// A text that is not an HLS playlist: every match of the pattern is a row.
TEST_F(TaskRunnerTest, PlaylistLinesWithSlashesBecomeDownloadRowsInOrder) {
  server.Serve("/a.ts", HttpReply::Ok("A"));
  server.Serve("/b.ts", HttpReply::Ok("B"));
  const std::string origin = server.origin().substr(5);  // "//127.0.0.1:PORT"
  // The body is not HLS. Only lines containing "//" match the default pattern: a.ts, b.ts and
  // missing.ts. The relative line and the KEY tag give nothing.
  server.Serve("/index.m3u8",
               HttpReply::Ok(origin + "/a.ts\nrelative.ts\n" + "#EXT-X-KEY:URI=\"x\"\n" + origin +
                             "/b.ts\n" + origin + "/missing.ts\n"));
  Add(server.Url("/index.m3u8"), "三段");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(segments().RowCount(), 3);
  // missing.ts is never served, yet it is still a row, because rows come from the text of the
  // playlist.
  EXPECT_EQ(context().shared.MatchCount, 3);
  // Each scheme-relative line gets "http:" from the playlist's own address.
  EXPECT_EQ(segments().GetCell(0, 0), "http:" + origin + "/a.ts");
  EXPECT_EQ(segments().GetCell(1, 0), "http:" + origin + "/b.ts");
  EXPECT_EQ(segments().GetCell(2, 0), "http:" + origin + "/missing.ts");
}

TEST_F(TaskRunnerTest, EmptyThreadCountAsksAndStartsNothing) {
  Add(server.Url("/index.m3u8"), "x");
  // With an empty thread count the click must show one message, move focus to the field, leave the
  // button enabled and start no thread or request.
  window().编辑框_线程数.SetText("");
  window().按钮_开始任务.Click();
  EXPECT_EQ(harness.desktop().messageTexts(), std::vector<Text>{"请输入线程数"});
  EXPECT_EQ(window().focus(), &window().编辑框_线程数);
  EXPECT_TRUE(window().按钮_开始任务.enabled());
  EXPECT_FALSE(context().shared.TaskRunnerThread.joinable());
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(TaskRunnerTest, SaveDirectoryGainsItsSlashBeforeTheFirstTask) {
  // The directory does not exist yet, and its text has no trailing slash.
  window().编辑框_保存位置.SetText(harness.dir().path() + "新目录");
  const ListView::RowId task = Add(server.Url("/none"), "x");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ(harness.dir().path() + "新目录/", window().编辑框_保存位置.text());
  // The queued task keeps the text it was added with; its directory is made.
  EXPECT_TEXT_EQ(harness.dir().path() + "新目录", tasks().GetCellById(task, 4));
  EXPECT_TRUE(IsDirectory(harness.dir().path() + "新目录"));
  // After the run both status panels read 0/0 and the timer's period is 0.
  EXPECT_TEXT_EQ("当前任务：0/0", window().状态条1.PanelText(0));
  EXPECT_TEXT_EQ("当前下载：0/0", window().状态条1.PanelText(1));
  EXPECT_EQ(window().时钟1.period(), 0);
}

TEST_F(TaskRunnerTest, DeadUrlOr404IsMarkedAndNeverAnalysed) {
  // "/gone.m3u8" is never served. The second address is on port 1, which the test expects to
  // refuse connections.
  const ListView::RowId notFound = Add(server.Url("/gone.m3u8"), "a");
  const ListView::RowId refused = Add("http://127.0.0.1:1/x.m3u8", "b");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("网址失效", Status(notFound));
  EXPECT_TEXT_EQ("网址失效", Status(refused));
  EXPECT_EQ(server.RequestsTo("/gone.m3u8").size(), 1u);  // the check only
}

TEST_F(TaskRunnerTest, EmptyDownloadListGoesToMergeAndSaysSo) {
  // The relative line does not match the default pattern, so the plan is empty. The task still
  // passes through analysis and download to the merge step, where the recorded message appears and
  // no .mp4 is written.
  server.Serve("/empty.m3u8", HttpReply::Ok("#EXTM3U\nrelative.ts\n"));
  const ListView::RowId task = Add(server.Url("/empty.m3u8"), "空");
  StatusRecorder recorder(tasks(), task);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(recorder.seen(), (std::vector<Text>{"正在分析", "开始下载", "开始合并"}));
  EXPECT_EQ(harness.desktop().messageTexts(), std::vector<Text>{"不可以合并"});
  EXPECT_TRUE(context().shared.DownloadIdle);
  EXPECT_FALSE(FileExists(save + "空.mp4"));
}

TEST_F(TaskRunnerTest, TaskAddedDuringAPassIsTakenUpInASecondPass) {
  Gate gate;
  server.Handle("/slow.ts", [&](const RecordedRequest&) {
    gate.Wait();
    return HttpReply::Ok("S");
  });
  server.Serve("/first.m3u8", HttpReply::Ok(server.Url("/slow.ts").substr(5) + "\n"));
  server.Serve("/second.m3u8", HttpReply::Ok("#EXTM3U\n"));
  const ListView::RowId first = Add(server.Url("/first.m3u8"), "一");
  window().按钮_开始任务.Click();
  // Three requests mean the runner is already inside the first task's segment download when the
  // second task is added.
  ASSERT_TRUE(server.WaitForRequests(3));  // check, playlist, segment
  const ListView::RowId second = Add(server.Url("/second.m3u8"), "二");
  gate.Open();
  ASSERT_TRUE(WaitForRunEnd());
  // For the first task the test checks only that some status was set, since its segment answers
  // "S".
  EXPECT_NE(Status(first), "");
  // "#EXTM3U\n" alone has no segments.
  EXPECT_TEXT_EQ("开始合并", Status(second));  // analysed: no segments, nothing to merge
}

TEST_F(TaskRunnerTest, DeletingATaskAboveTheRunningOneKeepsTheRunnerOnItsTask) {
  Gate gate;
  server.Handle("/slow.ts", [&](const RecordedRequest&) {
    gate.Wait();
    // The held segment fails with 404, so the running task ends as "下载失败".
    return HttpReply(HttpReply::Ok("", 404));
  });
  server.Serve("/empty.m3u8", HttpReply::Ok("#EXTM3U\n"));
  server.Serve("/running.m3u8", HttpReply::Ok(server.Url("/slow.ts").substr(5) + "\n"));
  window().编辑框_保存位置.SetText(save);
  const ListView::RowId above = Add(server.Url("/gone.m3u8"), "above");
  const ListView::RowId running = Add(server.Url("/running.m3u8"), "running");
  const ListView::RowId below = Add(server.Url("/empty.m3u8"), "below");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] { return server.RequestsTo("/slow.ts").size() == 1; }));
  // "above" is "网址失效" now, which may not be deleted; make it waiting-done.
  tasks().SetCellById(above, 3, "任务完成");
  tasks().SetSelection(tasks().IndexOf(above));
  // With "above" selected, menu item 1 removes its row, as the next assertion checks.
  window().右键.Select(1);
  ASSERT_EQ(tasks().IndexOf(above), -1);
  gate.Open();
  ASSERT_TRUE(WaitForRunEnd());
  // Both later tasks still get their own results, so deleting a row above the running one does not
  // move the runner to another row.
  EXPECT_TEXT_EQ("下载失败", Status(running));
  EXPECT_TEXT_EQ("开始合并", Status(below));
  // Two rows remain: the running task and the one below it.
  EXPECT_EQ(tasks().RowCount(), 2);
}

TEST_F(TaskRunnerTest, AUrlThatAnswersWithoutABodyIsDead) {
  // A 200 answer with an empty body counts as a dead address. Nothing is analysed and no message
  // is shown.
  server.Serve("/empty-body.m3u8", HttpReply::Ok(""));
  const ListView::RowId task = Add(server.Url("/empty-body.m3u8"), "空白");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("网址失效", Status(task));
  EXPECT_EQ(server.RequestsTo("/empty-body.m3u8").size(), 1u);  // the check only
  EXPECT_TRUE(harness.desktop().messageTexts().empty());
}

TEST_F(TaskRunnerTest, ATaskDeletedDuringItsUrlCheckIsNotWorkedOn) {
  // Another task's kept segments, which an analysis under empty cells
  // would have cleared.
  const Text tmp = context().TempDirectory();
  // The directory is laid out for another task, with one segment address and a file tmp_0. The
  // final check proves the deleted task never touched it.
  PrepareSegmentDirectory(tmp, save + "\tother", {"http://x/0"});
  ASSERT_TRUE(WriteWholeFile(tmp + "tmp_0", "kept segment"));
  Gate gate;
  server.Handle("/held.m3u8", [&](const RecordedRequest&) {
    gate.Wait();
    return HttpReply::Ok("#EXTM3U\n#EXTINF:1,\n//127.0.0.1:1/seg.ts\n");
  });
  const ListView::RowId task = Add(server.Url("/held.m3u8"), "删掉");
  window().按钮_开始任务.Click();
  // This is the address check, held at the gate. The task is deleted while it waits.
  ASSERT_TRUE(server.WaitForRequests(1));
  tasks().SetSelection(tasks().IndexOf(task));
  window().右键.Select(1);
  ASSERT_EQ(tasks().IndexOf(task), -1);
  gate.Open();
  ASSERT_TRUE(WaitForRunEnd());
  // A single request means the deleted task was never analysed, so it added no rows and left tmp_0
  // as it was.
  EXPECT_EQ(server.RequestsTo("/held.m3u8").size(), 1u);  // never fetched for analysis
  EXPECT_EQ(segments().RowCount(), 0);
  EXPECT_TRUE(harness.desktop().messageTexts().empty());
  EXPECT_EQ(ReadWholeFile(tmp + "tmp_0"), "kept segment");
}

// A body without end at the task's address (a hostile server, a pasted link
// to a huge video) is read no further than a playlist could be: the check
// fails, the task is dead, and nothing else is asked of the server.
TEST_F(TaskRunnerTest, AnEndlessBodyAtTheTaskUrlEndsTheCheckAtThePlaylistLimit) {
  // The server streams 64 KiB chunks with no end. The check must stop reading, fail the task and
  // send no further request.
  server.Serve("/endless", HttpReply::EndlessChunked(64 * 1024));
  const ListView::RowId task = Add(server.Url("/endless"), "无尽");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("网址失效", Status(task));
  EXPECT_EQ(server.RequestsTo("/endless").size(), 1u);
  EXPECT_EQ(segments().RowCount(), 0);
}
