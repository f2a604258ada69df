// Store operations against the same statements on one already-open SQLite connection, at 10,
// 1,000, 10,000 and 50,000 tasks. The store pays for its per-operation open and schema check;
// beyond that it should cost no more than raw SQLite. The page's get_tasks is measured as the app
// runs it: the command handler's answer (computed as the command worker does) encoded for the
// bridge. After the usual table a ratio table pairs each "store/..." run with its "raw/..." run.
#include "app/commands/app_paths.hpp"
#include "app/commands/command_handler.hpp"
#include "database/schema.hpp"
#include "database/task_json.hpp"
#include "database/task_operations.hpp"
#include "database/task_snapshot.hpp"
#include "shell/bridge.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <variant>

namespace {

using namespace quorvel::database;

constexpr char const* SELECT_TASKS = "SELECT id, title, due_date, is_completed, completed_at, created_at, sort_order, recurrence, ink, priority FROM tasks";
constexpr char const* DISPLAY_ORDER = " ORDER BY is_completed ASC, CASE WHEN due_date IS NULL THEN 1 ELSE 0 END,"
                                      " CASE WHEN due_date IS NULL AND is_completed = 0 THEN sort_order"
                                      " WHEN due_date IS NULL THEN datetime(created_at) ELSE datetime(due_date) END,"
                                      " datetime(created_at) DESC";

// One seeded data directory per list size, shared by the store and the raw runs of that size.
class Seeded {
public:
    explicit Seeded(std::size_t count)
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;

        std::vector<Task> tasks;
        for (std::size_t i = 0; i < count; ++i) {
            Task task;
            task.id = quorvel::util::new_uuid_v4();
            task.title = "Task number " + std::to_string(i) + " with a \"quoted\" word";
            if (i % 3 == 0)
                task.due_date = "2030-01-" + std::to_string(10 + i % 18) + "T09:00:00.000Z";
            task.is_completed = i % 5 == 0;
            if (task.is_completed)
                task.completed_at = "2029-12-01T10:00:00.123+00:00";
            task.created_at = quorvel::util::now_iso_string();
            task.sort_order = -static_cast<std::int64_t>(i);
            task.ink = i % 4 == 0 ? std::optional<std::string>("ember") : std::nullopt;
            tasks.push_back(std::move(task));
        }
        if (!replace_tasks(store(), tasks))
            throw std::runtime_error("seeding failed");
        m_first_id = tasks.empty() ? "" : tasks.front().id;
    }
    ~Seeded()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    StoreDir store() const { return StoreDir::at(m_dir); }
    std::filesystem::path database_file() const { return m_dir / "tasks.sqlite3"; }
    std::string const& first_id() const { return m_first_id; }

private:
    std::filesystem::path m_dir;
    std::string m_first_id;
};

Seeded& seeded(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<Seeded>> cache;
    auto& slot = cache[count];
    if (!slot)
        slot = std::make_unique<Seeded>(count);
    return *slot;
}

// The raw side: one connection opened before timing starts, statements prepared per call as
// the store does, rows mapped into the same record.
class Raw {
public:
    explicit Raw(std::filesystem::path const& file)
    {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
    }
    ~Raw() { sqlite3_close(m_db); }

    sqlite3_stmt* prepare(std::string const& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return statement;
    }

    static std::optional<std::string> optional_text(sqlite3_stmt* statement, int column)
    {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL)
            return std::nullopt;
        return text(statement, column);
    }
    static std::string text(sqlite3_stmt* statement, int column)
    {
        return std::string(reinterpret_cast<char const*>(sqlite3_column_text(statement, column)),
            static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }

    static Task map(sqlite3_stmt* statement)
    {
        Task task;
        task.id = text(statement, 0);
        task.title = text(statement, 1);
        task.due_date = optional_text(statement, 2);
        task.is_completed = sqlite3_column_int64(statement, 3) != 0;
        task.completed_at = optional_text(statement, 4);
        task.created_at = text(statement, 5);
        task.sort_order = sqlite3_column_int64(statement, 6);
        task.recurrence = text(statement, 7);
        task.ink = optional_text(statement, 8);
        task.priority = optional_text(statement, 9).value_or("next");
        return task;
    }

    std::vector<Task> select(std::string const& sql, std::string const* id = nullptr)
    {
        sqlite3_stmt* statement = prepare(sql);
        if (id)
            sqlite3_bind_text(statement, 1, id->data(), static_cast<int>(id->size()), SQLITE_TRANSIENT);
        std::vector<Task> tasks;
        while (sqlite3_step(statement) == SQLITE_ROW)
            tasks.push_back(map(statement));
        sqlite3_finalize(statement);
        return tasks;
    }

    // The rows written as one compact JSON list as they are read, without holding them.
    std::string select_json(std::string const& sql)
    {
        sqlite3_stmt* statement = prepare(sql);
        CompactTaskList list;
        while (sqlite3_step(statement) == SQLITE_ROW)
            list.add(map(statement));
        sqlite3_finalize(statement);
        return list.finish();
    }

    void run(std::string const& sql, std::initializer_list<std::optional<std::string>> texts, std::int64_t number = 0)
    {
        sqlite3_stmt* statement = prepare(sql);
        int index = 1;
        for (auto const& value : texts) {
            if (value)
                sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(statement, index);
            ++index;
        }
        if (sqlite3_bind_parameter_count(statement) >= index)
            sqlite3_bind_int64(statement, index, number);
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
    }

private:
    sqlite3* m_db { nullptr };
};

void check(bool ok, benchmark::State& state)
{
    if (!ok)
        state.SkipWithError("operation failed");
}

std::size_t size_of(benchmark::State const& state) { return static_cast<std::size_t>(state.range(0)); }

void store_get_tasks(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    for (auto _ : state) {
        auto tasks = fetch_tasks(data.store());
        check(tasks.has_value(), state);
        benchmark::DoNotOptimize(to_compact_json(*tasks));
    }
}

// The running application as the command handler sees it: the data directory and nothing else.
class BenchApp final : public quorvel::shell::App {
public:
    explicit BenchApp(std::filesystem::path const& data_dir)
        : App(parts(data_dir), quorvel::shell::Context {})
    {
    }

private:
    static quorvel::shell::AppParts parts(std::filesystem::path const& data_dir)
    {
        quorvel::shell::AppParts parts;
        parts.states.manage(std::make_shared<quorvel::app::AppPaths>(quorvel::app::AppPaths { data_dir }));
        return parts;
    }
    quorvel::shell::Window* window_impl(std::string_view) override { return nullptr; }
    void emit_impl(std::string_view, std::string const&) override { }
    void exit_impl(int) override { }
};

// What the core does for the page's get_tasks: the command handler's answer, computed here as
// the command worker would, and its encoding for the bridge as the shell does. Only the hop to
// the worker thread and back is left out.
void store_get_tasks_command(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    BenchApp app(data.store().dir());
    for (auto _ : state) {
        auto outcome = quorvel::commands::command_handler(app, "get_tasks", nlohmann::json::object());
        auto* work = outcome ? std::get_if<quorvel::shell::WorkerAnswer>(&*outcome) : nullptr;
        check(work != nullptr, state);
        if (work == nullptr)
            break;
        auto reply = quorvel::shell::encode_reply(work->compute());
        check(reply.ok, state);
        benchmark::DoNotOptimize(reply);
    }
}

void raw_get_tasks(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw raw(data.database_file());
    for (auto _ : state)
        benchmark::DoNotOptimize(to_compact_json(raw.select(std::string(SELECT_TASKS) + DISPLAY_ORDER)));
}

// The least the page's list can cost: the rows read on an open connection and written as JSON in
// one pass.
void raw_get_tasks_one_pass(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw raw(data.database_file());
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.select_json(std::string(SELECT_TASKS) + DISPLAY_ORDER));
}

// Creating grows the table; each created row is removed outside the timed part so the list
// keeps its size.
void store_create(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw cleanup(data.database_file());
    for (auto _ : state) {
        auto task = create_task(data.store(), "Buy milk", std::nullopt, std::nullopt, std::nullopt);
        check(task.has_value(), state);
        state.PauseTiming();
        cleanup.run("DELETE FROM tasks WHERE id = ?1", { task->id });
        state.ResumeTiming();
    }
}

void raw_create(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw raw(data.database_file());
    for (auto _ : state) {
        std::string const id = quorvel::util::new_uuid_v4();
        auto const now = std::chrono::system_clock::now();
        auto const stamp = -std::chrono::floor<std::chrono::microseconds>(now.time_since_epoch()).count();
        raw.run("INSERT INTO tasks (id, title, due_date, is_completed, completed_at, created_at, recurrence, ink, priority, sort_order)"
                " VALUES (?1, ?2, ?3, 0, NULL, ?4, ?5, ?6, ?7, ?8)",
            { id, "Buy milk", std::nullopt, quorvel::util::rfc3339_utc(now), "none", std::nullopt, "next" }, stamp);
        benchmark::DoNotOptimize(raw.select(std::string(SELECT_TASKS) + " WHERE id = ?1", &id));
        state.PauseTiming();
        raw.run("DELETE FROM tasks WHERE id = ?1", { id });
        state.ResumeTiming();
    }
}

void store_toggle(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    for (auto _ : state)
        check(toggle_task_completion(data.store(), data.first_id()).has_value(), state);
}

void raw_toggle(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw raw(data.database_file());
    std::string const id = data.first_id();
    for (auto _ : state) {
        auto task = raw.select(std::string(SELECT_TASKS) + " WHERE id = ?1", &id);
        bool const completing = !task.at(0).is_completed;
        raw.run("UPDATE tasks SET completed_at = ?1, is_completed = ?3 WHERE id = ?2",
            { completing ? std::optional(quorvel::util::now_iso_string()) : std::nullopt, id }, completing ? 1 : 0);
        benchmark::DoNotOptimize(raw.select(std::string(SELECT_TASKS) + " WHERE id = ?1", &id));
    }
}

// Titles alternate: SQLite skips writing a row that an UPDATE leaves byte-identical.
std::string const TITLES[] = { "Renamed task", "Renamed task again" };

void store_update(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    std::size_t turn = 0;
    for (auto _ : state)
        check(update_task_title(data.store(), data.first_id(), TITLES[turn++ % 2]).has_value(), state);
}

void raw_update(benchmark::State& state)
{
    auto& data = seeded(size_of(state));
    Raw raw(data.database_file());
    std::string const id = data.first_id();
    std::size_t turn = 0;
    for (auto _ : state) {
        raw.run("UPDATE tasks SET title = ?1 WHERE id = ?2", { TITLES[turn++ % 2], id });
        benchmark::DoNotOptimize(raw.select(std::string(SELECT_TASKS) + " WHERE id = ?1", &id));
    }
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(store_get_tasks)->Name("store/get_tasks_json")->Apply(sizes);
BENCHMARK(raw_get_tasks)->Name("raw/get_tasks_json")->Apply(sizes);
// The command is measured against reading the rows plus one JSON encoding of them.
BENCHMARK(store_get_tasks_command)->Name("store/get_tasks_command")->Apply(sizes);
BENCHMARK(raw_get_tasks_one_pass)->Name("raw/get_tasks_command")->Apply(sizes);
BENCHMARK(store_create)->Name("store/create")->Apply(sizes);
BENCHMARK(raw_create)->Name("raw/create")->Apply(sizes);
BENCHMARK(store_toggle)->Name("store/toggle")->Apply(sizes);
BENCHMARK(raw_toggle)->Name("raw/toggle")->Apply(sizes);
BENCHMARK(store_update)->Name("store/update_title")->Apply(sizes);
BENCHMARK(raw_update)->Name("raw/update_title")->Apply(sizes);

// Prints the usual table, remembering each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the run; otherwise the single run does.
        for (auto const& run : runs) {
            if (run.error_occurred)
                continue;
            bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    void print_ratios() const
    {
        std::printf("\n%-28s %14s %14s %8s\n", "operation/tasks", "store (us)", "raw (us)", "ratio");
        for (auto const& [name, store_time] : m_times) {
            if (!name.starts_with("store/"))
                continue;
            auto const raw = m_times.find("raw/" + name.substr(6));
            if (raw == m_times.end())
                continue;
            std::printf("%-28s %14.1f %14.1f %8.2f\n", name.substr(6).c_str(), store_time, raw->second, store_time / raw->second);
        }
        std::printf("\n");
        for (char const* size : { "10000", "50000" }) {
            auto const command = m_times.find(std::string("store/get_tasks_command/") + size);
            auto const raw = m_times.find(std::string("raw/get_tasks_command/") + size);
            if (command == m_times.end() || raw == m_times.end())
                continue;
            double const ratio = command->second / raw->second;
            std::printf("get_tasks command at %s tasks: %.1f ms, %.2fx reading the rows plus one JSON encoding"
                        " (goal <= 1.3x: %s)\n", size, command->second / 1000.0, ratio, ratio <= 1.3 ? "met" : "NOT met");
        }
        // Growth with the list's length; the raw side shows what sorting the rows alone adds.
        for (char const* side : { "store", "raw" }) {
            auto const small = m_times.find(std::string(side) + "/get_tasks_command/10000");
            auto const large = m_times.find(std::string(side) + "/get_tasks_command/50000");
            if (small != m_times.end() && large != m_times.end())
                std::printf("get_tasks command (%s), 50,000 against 10,000 tasks: %.2fx the time for 5x the rows\n", side,
                            large->second / small->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}

int main(int argc, char** argv)
{
    // Store and raw runs are interleaved by default so that the machine's load and cache state
    // weigh on both sides of a ratio alike; a flag given on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
