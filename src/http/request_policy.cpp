#include "http/request_policy.h"

#include "http/request_url.h"

RequestPolicy::RequestPolicy(RequestPolicySettings settings) : settings_(std::move(settings)) {}

void RequestPolicy::Apply(HttpTransfer& transfer) const {
  // Empty when it cannot be requested: the backend then sends nothing.
  transfer.url = RequestUrl(transfer.url);
  transfer.verifyPeer = !settings_.trustSelfMadeCertificates;
  transfer.verifyHost = true;
  if (settings_.proxy.empty()) {
    transfer.proxyMode = HttpProxyMode::kSystem;
    transfer.proxyServer.clear();
  } else {
    transfer.proxyMode = HttpProxyMode::kServer;
    transfer.proxyServer = settings_.proxy;
  }
  transfer.decodeContent = true;
  transfer.timeouts = {kTimeoutMs, kTimeoutMs, kTimeoutMs};
}

void RequestPolicy::Observe(const HttpTransferResult& result) const {
  if (result.certificateFailed) certificateFailed_.store(true);
}
