// An owning pointer for one GObject reference, for GObjects held beyond one scope (members, shared
// state). Within one scope g_autoptr does the same job.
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

}
