// The vectors automerge-repo itself produces (tools/sync-server/vectors.mjs): the committed
// fixtures/js_vectors.txt, or a fresh run of the script when Node and the tools' node_modules are
// there (fresh random ids and a fresh WebSocket session every time). One vector a line, its kind
// first, then space-separated fields.
//
// VREL_NO_REFERENCE=1 makes the fresh run unavailable, as for the Automerge reference tests.
#pragma once

#include <base/hex.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace repo_sync::testing {

struct JsVector {
    std::string kind; // id, url, verdict, frame or captured
    std::vector<std::string> fields;
};

using JsVectors = std::vector<JsVector>;

inline JsVectors parse_js_vectors(std::istream& in)
{
    JsVectors vectors;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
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

inline JsVectors fixture_js_vectors()
{
    std::ifstream in(std::string(FIXTURES_DIR) + "/js_vectors.txt");
    return parse_js_vectors(in);
}

// A fresh run of vectors.mjs, or none when it cannot run here.
inline std::optional<JsVectors> live_js_vectors()
{
    char const* disabled = std::getenv("VREL_NO_REFERENCE");
    if (disabled != nullptr && std::string_view(disabled) == "1")
        return std::nullopt;
    // <component>/tests/fixtures is four levels below the repository root.
    auto const tools
        = (std::filesystem::path(FIXTURES_DIR) / ".." / ".." / ".." / ".." / "tools" / "sync-server")
              .lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(tools / "node_modules" / "@automerge" / "automerge-repo", error))
        return std::nullopt;
    // The path is ours and holds no quote; the timeout keeps a stuck server from hanging the test.
    std::string const command = "cd '" + tools.string() + "' && timeout 60 node vectors.mjs 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    if (::pclose(pipe) != 0 || out.empty())
        return std::nullopt;
    std::istringstream in(out);
    return parse_js_vectors(in);
}

inline JsVectors of_kind(JsVectors const& vectors, std::string_view kind)
{
    JsVectors out;
    for (auto const& vector : vectors)
        if (vector.kind == kind)
            out.push_back(vector);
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
