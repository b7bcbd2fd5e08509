#pragma once

#include "app/app_context.h"
#include "tasks/task_job.h"

// The playlist analysis of a task, on the task-runner thread: fetches the
// task's playlist and fills the (empty) download list with one row per
// segment. Returns the number of matches of the task's pattern.
//
// Every match of the pattern gives a row, its address resolved against the
// playlist's final URL (a match that begins with "//" takes the playlist's
// scheme). In an HLS playlist (first line #EXTM3U):
// - a master playlist stands for its best variant (highest bandwidth), whose
//   media playlist is fetched and analysed instead; the audio rendition that
//   goes with that variant, when it has a playlist of its own, adds its
//   segments as rows of the audio track;
// - a match inside a tag line that names another resource (a key, an init
//   section, a variant…) gives no row;
// - a match in a segment line carries what the playlist says about that
//   segment: byte range, key, init section;
// - when the pattern leaves no row, the playlist's segment lines are the
//   rows.
// A text that is not HLS gives exactly the rows of the pattern's matches.
int AnalysePlaylist(AppContext& context, const TaskJob& job);
