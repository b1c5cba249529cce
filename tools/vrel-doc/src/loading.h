// Reading an input file, shared by the commands: failures go to `err` as one line
// "vrel-doc: <file>: <problem>".
#pragma once

#include <automerge/document.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace vrel_doc {

void fail(std::ostream& err, std::filesystem::path const& file, std::string_view problem);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_input(
    std::filesystem::path const& file, std::ostream& err);
// The whole file loaded; a damaged one is refused (check shows what is recoverable).
[[nodiscard]] std::optional<automerge::Document> load_input(
    std::filesystem::path const& file, std::ostream& err);

} // namespace vrel_doc
