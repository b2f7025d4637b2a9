#pragma once
// Owners for GLib, GTK and WebKit objects and for records lent to GLib callbacks: each object is
// freed once, by whoever holds it last, and no code path frees one by hand.
#include <glib-object.h>

#include <memory>

namespace marrowlark {

// Calls `Free` on the pointer it is given; the deleter of the owners below.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

// A reference to a GObject (WebKit's own types lack g_autoptr support).
template <class T>
using ObjectRef = std::unique_ptr<T, FreeWith<g_object_unref>>;

// A record of ours given to GLib as callback data: GLib hands it back to a unique_ptr through
// `reclaim<T>` as its destroy notify, or the callback reclaims it itself.
template <class T>
gpointer lend_to_glib(std::unique_ptr<T> record) {
  return record.release();
}
template <class T>
std::unique_ptr<T> reclaim_from_glib(gpointer data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}
template <class T>
void reclaim(gpointer data) {
  reclaim_from_glib<T>(data);
}

}  // namespace marrowlark
