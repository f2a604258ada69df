// An owning pointer for GObject instances: adopts the reference it is given (adds none) and
// drops it on destruction.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quorvel::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object != nullptr)
            g_object_unref(object);
    }
};

template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}
