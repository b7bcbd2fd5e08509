#include "tasks/task_request_policy.h"

#include "http/header_line.h"
#include "platform/profile.h"

namespace {

const Text kSection = "软件设置";
const Text kTrustKey = "信任自签证书";
const Text kProxyKey = "代理";

}  // namespace

std::shared_ptr<RequestPolicy> MakeTaskRequestPolicy(const AppContext& context,
                                                     const TaskJob& job) {
  const Text path = context.SettingsPath();
  RequestPolicySettings settings;
  settings.trustSelfMadeCertificates = ReadProfileString(kSection, kTrustKey, path) == "1";
  settings.proxy = ReadProfileString(kSection, kProxyKey, path);
  return std::make_shared<RequestPolicy>(std::move(settings), job.url, HeaderLines(job.headers));
}
