#pragma once
// The long-lived state objects the shell holds for the program's lifetime; commands receive them.
#include <memory>

#include "dispatch/app_handle.h"

namespace marrowlark {

struct PtyManager;
struct ShellInfoCache;
struct AssistantRequestRegistry;
struct ControlApiState;
struct PtySessionSink;
struct ProductSite;
struct UpdateState;

struct HostState {
  AppHandle* app = nullptr;
  std::shared_ptr<PtyManager> pty;                               // `state`
  std::shared_ptr<ShellInfoCache> shell_info;                    // `shellInfoCache`
  std::shared_ptr<AssistantRequestRegistry> assistant_requests;  // `assistantRequests`
  std::shared_ptr<ControlApiState> control;                      // `controlState`, set by the setup hook
  std::shared_ptr<PtySessionSink> pty_sink;                      // what sessions feed: the control session, set with it
  std::shared_ptr<const ProductSite> site;                       // the product's web site; null: the release site
  std::shared_ptr<UpdateState> updates;                          // what the update commands keep between calls
};

}  // namespace marrowlark
