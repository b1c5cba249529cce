// The vectors automerge-repo itself produced (tools/sync-server/vectors.mjs), read from
// fixtures/js_vectors.txt: one vector a line, its kind first, then space-separated fields.
#pragma once

#include <base/hex.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace repo_sync::testing {

struct JsVector {
    std::string kind; // id, url, verdict, frame or captured
    std::vector<std::string> fields;
};

inline std::vector<JsVector> load_js_vectors()
{
    std::ifstream in(std::string(FIXTURES_DIR) + "/js_vectors.txt");
    std::vector<JsVector> vectors;
    for (std::string line; std::getline(in, line);) {
        JsVector vector;
        std::size_t start = 0;
        for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1)
            vector.fields.push_back(line.substr(start, space - start));
        vector.fields.push_back(line.substr(start));
        vector.kind = vector.fields.front();
        vector.fields.erase(vector.fields.begin());
        vectors.push_back(std::move(vector));
    }
    return vectors;
}

inline std::vector<JsVector> js_vectors_of(std::string_view kind)
{
    std::vector<JsVector> out;
    for (auto& vector : load_js_vectors())
        if (vector.kind == kind)
            out.push_back(std::move(vector));
    return out;
}

inline std::vector<std::uint8_t> from_hex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    if (hex.size() % 2 != 0 || !base::parse_hex(hex, bytes))
        return {};
    return bytes;
}

} // namespace repo_sync::testing
