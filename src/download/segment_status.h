#pragma once

#include "platform/text.h"

// The status words of a download-list row (its column "状态").
namespace segment_status {
inline const Text kDone = "下载成功";
inline const Text kNoAddress = "解析失败";
inline const Text kFailed = "下载失败";
}  // namespace segment_status
