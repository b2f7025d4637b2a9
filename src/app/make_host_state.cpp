/*
 * Builds the host state: stores the app handle and creates a new PTY manager, shell-info cache and
 * assistant request registry, each held by shared pointer.
 */
#include "app/make_host_state.h"

#include "assistant/request_registry.h"
#include "control_api/control_state.h"
#include "terminal/pty_manager.h"
#include "terminal/shell_info.h"

namespace marrowlark {

HostState make_host_state(AppHandle* app) {
  HostState host;
  host.app = app;
  host.pty = std::make_shared<PtyManager>();
  host.shell_info = std::make_shared<ShellInfoCache>();
  host.assistant_requests = std::make_shared<AssistantRequestRegistry>();
  return host;
}

}  // namespace marrowlark
