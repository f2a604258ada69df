// The key-value store module ("store"): the page's store files in the data directory it is given
// in every mode, one resource id per opened file, atomic saves, and a write of
// every store with unsaved changes when the application exits.
#pragma once

#include "shell/modules/key_value_stores.hpp"
#include "shell/modules/module_table.hpp"

#include <filesystem>
#include <memory>

namespace quorvel::shell::modules {

class StoreModule final : public TableModule {
public:
    // The store files live in `folder` (the data directory).
    explicit StoreModule(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    [[nodiscard]] std::string_view name() const override { return "store"; }

    // Writes the stores with unsaved changes; each failure is printed as
    // "[store] <error>" on standard error.
    void on_exit(App& app) override;

private:
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;

    std::filesystem::path m_folder;
    std::shared_ptr<KeyValueStores> m_stores;
};

// The store commands over `stores` (their argument and reply shapes are the page binding's):
//   load {path} -> {rid, kept_aside: the name of the unreadable file kept aside when the store was
//   first opened, or null}; get_store {path} -> id or null; get {rid, key} -> [value or null, exists];
//   set {rid, key, value} -> null; delete {rid, key} -> existed; has {rid, key} -> bool;
//   keys, values, entries ([[key, value], ...]), length {rid}; clear, reset, reload, save {rid} -> null.
// All run on the shell's worker.
[[nodiscard]] std::vector<NamedCommand> store_commands(std::shared_ptr<KeyValueStores> stores);

}
