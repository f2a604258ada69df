// The builder only collects; the platform backend does the running.
#include "shell/builder.hpp"

#include "shell/backend.hpp"

namespace quorvel::shell {

void prepare_process_environment()
{
    backend::prepare_process_environment();
}

Result<int> Builder::run(Context context, Launch launch) &&
{
    if (context.windows.empty())
        return fail("the configuration defines no window");
    // An empty std::function tests false here; calling one later would throw
    // std::bad_function_call.
    if (context.page_scheme.empty() || !context.assets)
        return fail("the configuration has no page to serve");
    // m_parts is given up here, so run() is rvalue-qualified: the builder is spent afterwards.
    return backend::run(std::move(m_parts), std::move(context), std::move(launch));
}

}
