// dispatch() over GLib's default main context: g_idle_add_full is safe from any thread, and the
// destroy notify frees the work whether or not it ran.
#include "shell/dispatch.hpp"

#include "shell/gtk/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace quorvel::shell {

namespace {

std::atomic<std::thread::id> g_main_thread {};

gboolean run_once(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

}

void dispatch(std::function<void()> work)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy_work);
}

bool on_main_thread()
{
    return g_main_thread.load() == std::this_thread::get_id();
}

namespace gtk {

void mark_main_thread()
{
    g_main_thread.store(std::this_thread::get_id());
}

}

}
