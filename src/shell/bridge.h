#pragma once
// The page bridge: the scripts injected into the application's own pages, and the calls they send,
// each held until it is answered.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/owners.h"
#include "shell/shell.h"

namespace marrowlark {

struct Shell::PendingCall {
  std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>> reply;
  ObjectRef<JSCContext> js;

  // Sends the page its answer; the first answer is the only one.
  void answer(const Result<nlohmann::json>& result);
};

// Gives the window's pages of the application's origin the bridge script, its relay, and the
// message handler that brings their calls to `window`'s shell. The page is told when its view
// composites, so that it draws with WebGL only where that is presented.
void install_bridge(WebKitUserContentManager* content, Shell::Window& window, const AppContext& context,
                    const ProductSite* site, Compositing compositing);

}  // namespace marrowlark
