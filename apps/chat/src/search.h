// The chat's search provider, "Chat": one catalog entry per workspace, conversation, category,
// message and person, each opening its resource; built afresh from what the window has loaded
// whenever the toolkit asks for it.
#pragma once

#include <doc/model.h>
#include <doc/schema.h>

#include <vrel_ui/search.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// What the catalog is built from, in the order entries are added.
struct SearchSource {
    std::vector<Workspace> workspaces;
    std::vector<Channel> channels;
    std::vector<Category> categories;
    std::vector<Message> messages; // only those whose channel is among `channels` get an entry
    std::vector<Person> people;
};

// Everything in the document, every channel's messages included (the command line searches so).
[[nodiscard]] SearchSource search_source(Document const& doc);

class ChatSearchProvider final : public vrel_ui::SearchProvider {
public:
    explicit ChatSearchProvider(SearchSource source);

    [[nodiscard]] std::string_view name() const override { return "Chat"; }
    [[nodiscard]] vrel_ui::SearchStats stats() const override { return m_catalog.stats(); }
    [[nodiscard]] bool cursor_is_current(vrel_ui::SearchCursor const& cursor) const override
    {
        return m_catalog.cursor_is_current(cursor);
    }
    // Pages and limits are capped at 256 hits.
    [[nodiscard]] vrel_ui::SearchPage query_page(std::string_view text,
        std::optional<vrel_ui::SearchCursor> const& cursor, std::size_t page_size,
        std::size_t limit) const override;
    // The resource a hit names, with its one "open" action; none for anything not in the catalog.
    [[nodiscard]] std::optional<vrel_actions::Resource> resolve(
        std::string_view resource_address) const override;

    [[nodiscard]] vrel_ui::SearchCatalog const& catalog() const noexcept { return m_catalog; }

private:
    [[nodiscard]] Workspace const* workspace(std::string_view id) const;
    [[nodiscard]] Channel const* channel(std::string_view id) const;
    [[nodiscard]] std::string workspace_name(std::string_view id) const;
    [[nodiscard]] std::string person_name(std::string_view id) const;

    SearchSource m_source;
    vrel_ui::SearchCatalog m_catalog;
};

} // namespace chat
