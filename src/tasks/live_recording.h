#pragma once

#include "app/app_context.h"
#include "tasks/playlist_analysis.h"
#include "tasks/task_job.h"

// Records a live stream: the task's live media playlists (the main one, and
// the audio rendition's when separate) are loaded again and again at the
// pace PlaylistReload gives, each load's new segments (by media sequence
// number, see LiveWindow) become rows of the plan and the download list,
// and the pool fetches them as they appear. The task shows "正在录制" with
// the duration recorded so far.
//
// With separate audio the two are recorded in step: a segment becomes a row
// once every playlist has listed its media sequence number (or has ended),
// so that both cover the same span; when their numbers have nothing in
// common at the first load, each is recorded as it comes.
//
// The recording ends when every playlist has its EXT-X-ENDLIST; when the
// user stops it ("停止录制"); when a playlist is given up (PlaylistReload);
// or when the window closes. The rows listed up to then are fetched (but
// when the window closes: the rows being fetched are cut short and the
// others are left, "未录制"), and the recorded segments are merged and
// transcoded like any task's, also while the window closes. A row that did
// not arrive is a gap: its row says why ("已移出列表" when its segment had
// left the window), the file goes on without it, and the task's final word
// says so ("完成(有缺失)"); a recording whose playlist was given up ends
// "完成(直播中断)" (or "完成(直播中断,有缺失)"). Nothing recorded at all
// ends "下载失败".
//
// Memory per recorded segment: its plan entry, its list row and a few
// bytes of the recorder's; the playlists' texts are held one at a time.
// Task-runner thread.
void RecordLive(AppContext& context, const TaskJob& job, PlaylistAnalysis& analysis);
