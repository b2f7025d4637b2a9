#pragma once
// The arguments of a script function the host calls in a page, and who owns them. GLib only (no
// GTK or WebKit), so the ownership is tested on its own.
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

#include "shell/owners.h"

namespace marrowlark {

// A reference to a GVariant of ours.
using VariantRef = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;

// The a{sv} that holds one string argument `name` = `text`, as a reference of our own: a floating
// variant handed to a call that only reads it (WebKit's call_async_javascript_function does not
// sink its arguments) would never be freed, and every delivery would stay in the host. A GVariant
// string must be UTF-8; text that is not is made valid rather than refused.
inline VariantRef string_argument(const char* name, const std::string& text) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  GVariant* value = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)
                        ? g_variant_new_string(text.c_str())
                        : g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  g_variant_builder_add(&arguments, "{sv}", name, value);
  return VariantRef(g_variant_ref_sink(g_variant_builder_end(&arguments)));
}

// Calls `call` with the arguments {name: text}; they live for the call and are freed after it
// (the call copies what it keeps).
template <class Call>
void call_with_string_argument(const char* name, const std::string& text, Call&& call) {
  VariantRef arguments = string_argument(name, text);
  std::forward<Call>(call)(arguments.get());
}

}  // namespace marrowlark
