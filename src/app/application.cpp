#include "app/application.h"

#include "app/batch_rename.h"
#include "app/list_commands.h"
#include "app/settings.h"
#include "app/temp_directory.h"
#include "media/ensure_transcoder.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "tasks/add_task.h"
#include "tasks/curl_paste.h"
#include "tasks/task_runner.h"

namespace {

const Text kNoProgramDirectory = "无法确定程序所在的目录，程序不能启动！";
const Text kProgramDirectoryInUse = "同一目录下的另一个程序正在运行，本程序不能启动！";
const Text kNoHomeDirectory = "无法确定用户的主目录，程序不能启动！";
const Text kUserCopyRunning = "本用户的另一个程序正在运行，本程序不能启动！";

}  // namespace

Application::Application(Text programDirectory, Desktop& desktop, TranscoderSource transcoder,
                         HttpBackendOptions http, const UserEnvironment& environment)
    : http_(std::move(http)),
      context_{std::move(programDirectory), window_,         desktop, regex_, pool_, http_, shared_,
               std::move(transcoder),       ProgramFolders{}} {
  WireEvents();
  if (!IsUsableProgramDirectory(context_.programDirectory)) {
    startRefusal_ = kNoProgramDirectory;
    return;
  }
  std::optional<ProgramFolders> folders = ProgramFoldersFor(context_.programDirectory, environment);
  if (!folders) {
    startRefusal_ = kNoHomeDirectory;
    return;
  }
  context_.folders = std::move(*folders);
  // The user's lock folder may not exist yet; the program's own does.
  if (context_.folders.installed) MakeDirectoryPath(context_.folders.lockDirectory);
  if (lock_.TryLock(context_.folders.lockDirectory) == DirectoryLock::Result::kHeldElsewhere)
    startRefusal_ = context_.folders.installed ? kUserCopyRunning : kProgramDirectoryInUse;
}

Application::~Application() { WindowDestroyed(); }

void Application::WireEvents() {
  MainWindow& w = window_;
  AppContext& c = context_;
  w.按钮_添加任务.onClicked = [&c] { AddTask(c); };
  for (EditBox* box : {&w.编辑框_保存位置, &w.编辑框_正则, &w.编辑框_线程数, &w.编辑框_地址或头})
    box->onChanged = [&c] { SaveSettings(c); };
  w.按钮_开始任务.onClicked = [&c] { StartTasks(c); };
  w.按钮_选择目录.onClicked = [&c] { ChooseSaveDirectory(c); };
  w.按钮_查看.onClicked = [&c] { OpenSaveDirectory(c); };
  w.按钮_批量改名.onClicked = [&c] { BatchRename(c); };
  w.超级列表框_任务.onRightClick = [&c] { ShowTaskMenu(c); };
  w.超级列表框_任务.onDoubleClick = [&c] { CopyTaskNumber(c); };
  w.超级列表框_下载列表.onDoubleClick = [&c] { CopySegmentAddress(c); };
  w.右键.items[0].onSelected = [&c] { CopyTaskNumber(c); };
  w.右键.items[1].onSelected = [&c] { DeleteTask(c); };
  w.右键.items[2].onSelected = [&c] { StopRecording(c); };
  w.右键.items[3].onSelected = [&c] { ShowTaskHeaders(c); };
  w.右键.items[4].onSelected = [&c] { ChangeTaskHeaders(c); };
  w.编辑框_m3u8地址.onChanged = [&c] { TakeCurlCommand(c); };
  w.时钟1.onTick = [&c] { RefreshStatus(c); };
}

bool Application::WindowCreated() {
  if (!startRefusal_.empty()) {
    ShowInfo(context_.desktop, startRefusal_, MessageIcon::Error);
    return false;
  }
  LoadSettings(context_);
  EnsureTranscoder(context_);
  // Without the lock nobody can tell whether another copy works in tmp/.
  if (lock_.held()) ClearTempDirectory(context_);
  // The progress bar follows the three panels (110 + 130 + 50 pixels) inside
  // the status bar and fills the rest of it.
  const Rect bar = window_.状态条1.place();
  window_.进度条1.SetPlace({292, 3, bar.width - 294, window_.进度条1.place().height});
  window_.进度条1.SetParent(&window_.状态条1);
  window_.SetFocus(&window_.编辑框_m3u8地址);
  shared_.DownloadIdle = true;
  return true;
}

void Application::WindowDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  shared_.closing = true;
  {
    std::lock_guard lock(shared_.transcoderMutex);
    // A recording's transcoder finishes its file: it copies streams, which
    // takes seconds, and the recording exists nowhere else.
    if (shared_.transcoder && shared_.transcodingTask != shared_.recordingTask)
      shared_.transcoder->Terminate();
  }
  http_.CancelAll();
  if (shared_.TaskRunnerThread.joinable()) shared_.TaskRunnerThread.join();
}
