// The store commands read their arguments, call KeyValueStores and shape the reply. "reset" has
// no defaults to go back to (the page opens its stores without any), so it empties the store
// like "clear".
#include "shell/modules/store_module.hpp"


#include <cstdio>

namespace quorvel::shell::modules {

namespace {

using Reply = Result<nlohmann::ordered_json>;
using Handler = std::function<Reply(KeyValueStores&, nlohmann::json const&)>;

// Converts a store value (sorted keys) into the reply's JSON type.
nlohmann::ordered_json reply_value(nlohmann::json const& value)
{
    // ordered_json keeps members in the order it receives them, so a stored object reaches the
    // page with its keys sorted: one set as {"b": 1, "a": 2} comes back as {"a": 2, "b": 1}.
    return nlohmann::ordered_json(value);
}

// Runs `operation` with the call's `rid`, or returns the reader's error without running it. The
// reader checks the form of the number, not that a store is open under it; that is left to the
// operation.
template<typename Operation>
Reply with_id(nlohmann::json const& args, Operation&& operation)
{
    auto id = id_argument(args, "rid");
    if (!id)
        return tl::unexpected(id.error());
    return operation(*id);
}

// The same for commands on one key. `rid` is read before `key`, so a call lacking both is told
// about `rid`.
template<typename Operation>
Reply with_id_and_key(nlohmann::json const& args, Operation&& operation)
{
    auto id = id_argument(args, "rid");
    if (!id)
        return tl::unexpected(id.error());
    auto key = string_argument(args, "key");
    if (!key)
        return tl::unexpected(key.error());
    return operation(*id, *key);
}

Reply load(KeyValueStores& stores, nlohmann::json const& args)
{
    auto path = string_argument(args, "path");
    if (!path)
        return tl::unexpected(path.error());
    auto loaded = stores.load(*path);
    if (!loaded)
        return tl::unexpected(loaded.error());
    nlohmann::ordered_json reply;
    reply["rid"] = loaded->id;
    // An empty name is sent as null, and the member is present either way, so the page can test it
    // without checking that it exists.
    reply["kept_aside"] = loaded->kept_aside.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(loaded->kept_aside);
    return reply;
}

Reply get_store(KeyValueStores& stores, nlohmann::json const& args)
{
    auto path = string_argument(args, "path");
    if (!path)
        return tl::unexpected(path.error());
    auto id = stores.find(*path);
    // A path without an id is a normal null reply; an error here means that `path` itself was
    // missing or not a string.
    return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
}

Reply get(KeyValueStores& stores, nlohmann::json const& args)
{
    return with_id_and_key(args, [&](std::uint64_t id, std::string const& key) -> Reply {
        auto value = stores.get(id, key);
        if (!value)
            return tl::unexpected(value.error());
        // There are two layers to tell apart: a failed lookup was returned above, while an empty
        // value means the key is absent. The flag is needed because null can be stored: an absent
        // key gives [null, false], a stored null gives [null, true].
        if (!*value)
            return nlohmann::ordered_json::array({ nullptr, false });
        return nlohmann::ordered_json::array({ reply_value(**value), true });
    });
}

Reply set(KeyValueStores& stores, nlohmann::json const& args)
{
    return with_id_and_key(args, [&](std::uint64_t id, std::string const& key) -> Reply {
        // Read inside the operation, so that errors come in the order rid, key, value. Null is
        // accepted and stored as a value, which is different from deleting the key.
        auto value = value_argument(args, "value");
        if (!value)
            return tl::unexpected(value.error());
        // `value` is this call's own copy of the argument, so it can be moved into the store.
        return null_reply(stores.set(id, key, std::move(*value)));
    });
}

Reply remove(KeyValueStores& stores, nlohmann::json const& args)
{
    return with_id_and_key(args, [&](std::uint64_t id, std::string const& key) -> Reply {
        auto existed = stores.remove(id, key);
        if (!existed)
            return tl::unexpected(existed.error());
        // Deleting an absent key is a success that replies false, not an error.
        return nlohmann::ordered_json(*existed);
    });
}

Reply has(KeyValueStores& stores, nlohmann::json const& args)
{
    return with_id_and_key(args, [&](std::uint64_t id, std::string const& key) -> Reply {
        auto found = stores.has(id, key);
        if (!found)
            return tl::unexpected(found.error());
        return nlohmann::ordered_json(*found);
    });
}

// keys, values, entries and length: one view of the store's contents each.
template<typename View>
Handler contents_view(View view)
{
    // `view` is copied into the handler, which outlives this call. It runs after the id and the
    // store have both been found good, so a view has no failure to handle and returns plain JSON.
    return [view](KeyValueStores& stores, nlohmann::json const& args) -> Reply {
        return with_id(args, [&](std::uint64_t id) -> Reply {
            auto values = stores.contents(id);
            if (!values)
                return tl::unexpected(values.error());
            return view(*values);
        });
    };
}

// For a store holding {"a": 1, "b": 2} the four views give ["a", "b"], [1, 2], [["a", 1], ["b",
// 2]] and 2. The first three walk the same sorted object, so their positions match for the same
// contents.
nlohmann::ordered_json keys_of(nlohmann::json const& values)
{
    auto keys = nlohmann::ordered_json::array();
    // Starting from array() makes an empty store reply [] and not null; the other two lists do the
    // same.
    for (auto const& [key, value] : values.items())
        keys.push_back(key);
    return keys;
}

nlohmann::ordered_json values_of(nlohmann::json const& values)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& [key, value] : values.items())
        list.push_back(reply_value(value));
    return list;
}

nlohmann::ordered_json entries_of(nlohmann::json const& values)
{
    auto entries = nlohmann::ordered_json::array();
    for (auto const& [key, value] : values.items())
        entries.push_back(nlohmann::ordered_json::array({ key, reply_value(value) }));
    return entries;
}

// Counts top-level keys: a nested object counts as one.
nlohmann::ordered_json length_of(nlohmann::json const& values)
{
    return nlohmann::ordered_json(values.size());
}

// Wraps an operation that needs just the store's id and has no result to send: success becomes
// null, failure keeps its error.
template<typename Operation>
Handler id_operation(Operation operation)
{
    return [operation](KeyValueStores& stores, nlohmann::json const& args) -> Reply {
        return with_id(args, [&](std::uint64_t id) { return null_reply(operation(stores, id)); });
    };
}

}

std::vector<NamedCommand> store_commands(std::shared_ptr<KeyValueStores> stores)
{
    struct Entry {
        char const* command;
        Handler handler;
    };
    Entry const entries[] = {
        { "load", load },
        { "get_store", get_store },
        { "get", get },
        { "set", set },
        { "delete", remove },
        { "has", has },
        { "keys", contents_view(keys_of) },
        { "values", contents_view(values_of) },
        { "entries", contents_view(entries_of) },
        { "length", contents_view(length_of) },
        { "clear", id_operation([](KeyValueStores& s, std::uint64_t id) { return s.clear(id); }) },
        { "reset", id_operation([](KeyValueStores& s, std::uint64_t id) { return s.clear(id); }) },
        { "reload", id_operation([](KeyValueStores& s, std::uint64_t id) { return s.reload(id); }) },
        { "save", id_operation([](KeyValueStores& s, std::uint64_t id) { return s.save(id); }) },
    };
    std::vector<NamedCommand> commands;
    for (auto const& entry : entries) {
        // Each handler shares ownership of the stores, so they live as long as the commands do.
        // The entry's handler is copied because `entries` is gone once this function returns.
        ModuleHandler handler = [stores, handler = entry.handler](ModuleCall const& call) {
            return handler(*stores, call.args);
        };
        // Loading and saving touch files, so the commands are run on the worker and do not hold up
        // the main thread.
        commands.push_back({ command_name("store", entry.command), ModuleCommand { std::move(handler), Execution::Worker } });
    }
    return commands;
}

Result<std::vector<NamedCommand>> StoreModule::build_commands(App&)
{
    // The module keeps a share of the same object the handlers use, which is how on_exit sees the
    // changes made by the page.
    m_stores = std::make_shared<KeyValueStores>(m_folder);
    return store_commands(m_stores);
}

void StoreModule::on_exit(App&)
{
    // The stores are created in build_commands, so there are none if the module was never
    // initialised.
    if (!m_stores)
        return;
    // A failure is printed and the loop goes on, so one store that cannot be written does not hide
    // the errors of the others.
    for (auto const& failure : m_stores->save_unsaved())
        std::fprintf(stderr, "[store] %s\n", failure.message.c_str());
}

}
