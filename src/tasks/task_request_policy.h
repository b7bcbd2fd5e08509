#pragma once

#include <memory>

#include "app/app_context.h"
#include "http/request_policy.h"
#include "tasks/task_job.h"

// The request policy of a task being taken up, with the task's header lines
// (see RequestPolicy) and the settings of
// data/config.ini as they stand now, section "软件设置":
// - "信任自签证书" = 1: certificates that chain to no trusted authority are
//   accepted (any other value or none: refused);
// - "代理" = "host:port": the proxy of every request (empty or none: the
//   system's proxy variables).
std::shared_ptr<RequestPolicy> MakeTaskRequestPolicy(const AppContext& context, const TaskJob& job);
