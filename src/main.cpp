// The entry function: loads the environment files, builds the application context on a thread
// with a large stack, resolves the data directory, assembles the application and runs it in the
// shell. Every start-up failure prints one line on standard error and exits with 101.
#include "app/build_app.hpp"
#include "config/host_config.hpp"
#include "shell/builder.hpp"
#include "startup/big_stack.hpp"
#include "startup/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int STARTUP_FAILURE = 101;

[[noreturn]] void finish(int code)
{
    // Nothing runs at exit: no static destructors racing a detached sound thread, no exit work.
    std::fflush(nullptr);
    std::_Exit(code);
}

}

int main(int argc, char** argv)
{
    using namespace quorvel;

    // Read once, first: after an update renames a new file over the executable, the link names a
    // deleted file, and a restart must start the path we were started from.
    auto const& executable = startup::executable_path();
    // Settled before any thread exists (setenv is not thread-safe).
    shell::prepare_process_environment();
    startup::load_process_env_files();

    std::optional<Result<config::AppContext>> built;
    std::string context_failure;
    try {
        auto ran = startup::run_on_big_stack([&built] { built = config::build_context(); });
        if (!ran) {
            std::fprintf(stderr, "%s\n", ran.error().message.c_str());
            finish(STARTUP_FAILURE);
        }
    } catch (std::exception const& error) {
        context_failure = error.what();
    } catch (...) {
        context_failure = "unknown failure";
    }
    if (context_failure.empty() && built && !*built)
        context_failure = built->error().message;
    if (!context_failure.empty() || !built) {
        std::fprintf(stderr, "the generated application context failed during its creation: %s\n",
                     context_failure.c_str());
        finish(STARTUP_FAILURE);
    }
    config::AppContext context = std::move(**built);

    auto data_dir = startup::resolve_data_dir();
    if (!data_dir) {
        std::fprintf(stderr, "failed to determine application data directory: %s\n", data_dir.error().message.c_str());
        finish(STARTUP_FAILURE);
    }

    shell::Builder builder = app::build_app(*data_dir);

    shell::Launch launch;
    launch.executable = executable ? executable->string() : std::string(argc > 0 ? argv[0] : "quorvel");
    launch.arguments.assign(argv, argv + argc);
    auto status = std::move(builder).run(app::shell_context(context, *data_dir), std::move(launch));
    if (!status) {
        std::fprintf(stderr, "error while running the application: %s\n", status.error().message.c_str());
        finish(STARTUP_FAILURE);
    }
    finish(*status);
}
