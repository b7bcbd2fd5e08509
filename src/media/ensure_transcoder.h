#pragma once

#include <cstdint>

#include "app/app_context.h"

// The transcoder this instance runs: data/M3U8.exe beside a portable
// program; for an installed one the system's `ffmpeg` as found on the
// instance's search path now, empty when there is none.
Text InstanceTranscoderPath(const AppContext& context);

// Once per start, on the window thread. An installed program asks nothing
// and installs nothing: when no `ffmpeg` is on its search path, it says how
// to get one and returns 1. A portable one checks that data/M3U8.exe has the
// expected size and otherwise offers to install it from the transcoder
// source. The download goes to a name of its own beside the transcoder and
// takes the transcoder's name only when it has the expected size (it is then
// made executable): "安装成功！". Otherwise what it wrote is removed, a
// transcoder that was there before stays as it was, and "安装失败！" is
// shown. Returns 0 when the user declines, 1 otherwise.
int EnsureTranscoder(AppContext& context);

// The size the installed transcoder must have: for a link to a local file
// ("file://" with an absolute path, %-escapes decoded), that file's size at
// the time of the call, so that it follows updates of the file; for any
// other link the size configured with it. -1 when unknown (the local file
// is missing): no file then has the expected size.
std::int64_t ExpectedTranscoderSize(const TranscoderSource& source);
