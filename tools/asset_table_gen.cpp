// Build-time generator of the embedded asset table:
//   asset_table_gen <build folder> <output .cpp> <qualified function name>
// Exits 0 when the output holds the table of the folder as it is now, 1 otherwise.

#include "tools/asset_table_builder.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: asset_table_gen <build folder> <output .cpp> <qualified function name>\n";
        return 1;
    }
    auto files = quorvel::tools::collect_files(argv[1]);
    if (!files) {
        std::cerr << "asset_table_gen: " << files.error().message << "\n";
        return 1;
    }
    // The stream cache lives beside the output; losing it only costs time.
    const std::string cache_path = std::string(argv[2]) + ".streams";
    auto cache = quorvel::tools::read_stream_cache(cache_path);
    auto source = quorvel::tools::generate_source(*files, argv[3], cache);
    if (!source) {
        std::cerr << "asset_table_gen: " << source.error().message << "\n";
        return 1;
    }
    if (auto written = quorvel::tools::write_if_changed(argv[2], *source); !written) {
        std::cerr << "asset_table_gen: " << written.error().message << "\n";
        return 1;
    }
    if (auto saved = quorvel::tools::write_stream_cache(cache_path, cache); !saved)
        std::cerr << "asset_table_gen: " << saved.error().message << " (the next run compresses every file again)\n";
    return 0;
}
