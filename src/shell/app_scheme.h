#pragma once
// The app:// scheme: the packed interface, served to the web views of `web_context` under one
// content-security policy (the packed and the shell's injected scripts only).
#include "app/app_context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace marrowlark {

// Registers the scheme as secure and CORS-enabled, so module scripts, stylesheets and fetch from
// the pages work. `context` must outlive the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace marrowlark
