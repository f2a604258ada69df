// Owning pointers for GLib-style handles held beyond one scope (members, shared state): GObjectPtr
// for one GObject reference, OwnedPtr for any other handle with its own free or unref function (a
// boxed type, a copied event). Within one scope g_autoptr does the same job.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quorvel::shell::gtk {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (from a *_new() call, say).
template<typename T>
[[nodiscard]] GObjectPtr<T> adopt_ref(T* object)
{
    return GObjectPtr<T>(object);
}

// Adds a reference of its own.
template<typename T>
[[nodiscard]] GObjectPtr<T> take_ref(T* object)
{
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Sinks a floating reference (a new GTK widget) and owns it: the object then outlives any
// container it is added to until this pointer lets go.
template<typename T>
[[nodiscard]] GObjectPtr<T> adopt_floating(T* object)
{
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

template<auto Free>
struct FreeWith {
    template<typename T>
    void operator()(T* handle) const { Free(handle); }
};

// A handle released by `Free` (gdk_event_free, webkit_script_message_reply_unref, ...); the
// pointer it is made from must be one the caller owns.
template<typename T, auto Free>
using OwnedPtr = std::unique_ptr<T, FreeWith<Free>>;

}
