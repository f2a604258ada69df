// What the shell needs from the host configuration to build the running application: identity,
// window definitions, the page's own scheme, the asset lookup and the permission set. Plain data
// and callables only; the application layer fills it from config/ and assets/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

// One window the shell creates when its event loop is ready. Sizes are logical pixels.
struct WindowDefinition {
    std::string label;                 // "main"
    std::string title;                 // used by the window manager, never drawn (frameless)
    std::string start_path = "/";      // the page's path on the app origin
    int width = 400;
    int height = 600;
    int min_width = 0;                 // 0: no minimum
    int min_height = 0;
    bool resizable = true;
    bool decorations = false;
    bool transparent = true;
    bool centre = true;
    bool visible = true;
    bool focus = true;
    bool developer_tools = true;
};

// Raw RGBA pixels, rows top to bottom, four bytes a pixel. Borrowed: the bytes live in the
// executable's read-only data.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

// One answer of the app's own scheme, already decompressed.
struct ServedFile {
    std::string bytes;
    std::string content_type; // without parameters, e.g. "text/css"
};

// Answers the path component of a request on the app origin (still percent-encoded), or nothing
// when no file answers it. Called on the main thread.
using AssetLookup = std::function<std::optional<ServedFile>(std::string_view request_path)>;

// Whether the page of `origin` (e.g. "quorvel-app://localhost") in the window `window_label` may
// call the module command `command` ("plugin:<module>|<command>"). Called on the main thread.
using PermissionCheck =
    std::function<bool(std::string_view command, std::string_view window_label, std::string_view origin)>;

struct Context {
    std::string identifier;   // application id, e.g. "app.quorvel.desktop"; also the single-instance name
    std::string product_name; // "Quorvel"
    std::string version;      // "0.6.15"
    std::string page_scheme;  // the app's own URI scheme serving the page, e.g. "quorvel-app"
    std::vector<WindowDefinition> windows;
    std::optional<WindowIcon> icon;
    AssetLookup assets;
    PermissionCheck is_allowed;
    // Where the web view keeps the page's local storage, IndexedDB and cache (two folders,
    // "data" and "cache", are made inside). Empty: nothing is kept after exit.
    std::string web_storage_dir;
    // The folder whose lock (util::DataFolderLock) the process holds from the start of its run
    // to its end. Empty: no lock.
    std::string locked_data_dir;
};

// What the shell keeps from the process's launch: the executable captured at start (relaunched
// on restart) and the command-line arguments (argv[0] first).
struct Launch {
    std::string executable;
    std::vector<std::string> arguments;
};

}
