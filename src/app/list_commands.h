#pragma once

#include "app/app_context.h"

// Commands on the two lists and the save directory, and the status display.
// All run on the window thread.

// Right-click on the task list: pops up the menu "右键" when a row is selected.
void ShowTaskMenu(AppContext& context);
// "复制地址" and a double-click on the task list: the selected task's number
// (cell 0) goes to the clipboard.
void CopyTaskNumber(AppContext& context);
// Double-click on the download list: the selected segment's address.
void CopySegmentAddress(AppContext& context);
// "删除任务": removes the selected task when nobody works on it (its status
// is deletable and its transcoder is not running); otherwise says that only
// finished or waiting tasks can be deleted.
void DeleteTask(AppContext& context);
// "停止录制": the selected task, when it is recording a live stream, stops
// recording; what it recorded is merged and transcoded, and the queue goes
// on. Any other task: says that only a recording can be stopped.
void StopRecording(AppContext& context);
// "查看请求头": the selected task's request headers go into the request
// headers box, where the user can read and change them.
void ShowTaskHeaders(AppContext& context);
// "修改请求头": the request headers box's lines become the selected task's
// headers when nobody works on it (as for "删除任务"), so that its next run
// sends them; otherwise says why not.
void ChangeTaskHeaders(AppContext& context);
// "...": the folder browser; the chosen path, with a final "/", becomes the
// save directory (and so is saved).
void ChooseSaveDirectory(AppContext& context);
// "查看": opens the save directory with the desktop's default action.
void OpenSaveDirectory(AppContext& context);
// The timer's tick: progress bar and the first two status-bar panels.
void RefreshStatus(AppContext& context);

// Progress in whole percent of `done` out of `total`, halves rounded away
// from zero; 0 when there is nothing.
int ProgressPercent(int done, int total);
