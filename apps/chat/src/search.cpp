/*
 * Builds the chat's search catalog from a snapshot of the document and turns hits back into
 * openable resources. The constructor walks the SearchSource once, adding one keyed entry per
 * workspace, channel, category, message and person, each with its display fields, its searchable
 * text and the encoded "open" action address for its key. Queries go straight to the catalog with
 * capped sizes. resolve parses a hit's address, looks the row up again in the held snapshot by
 * linear search on id and builds a Resource whose single "open" action carries a wire-encoded chat
 * operation.
 */
#include "search.h"

#include "actions/address.h"
#include "actions/registry.h"
#include "actions/wire.h"
#include "doc/queries.h"

#include <algorithm>

namespace chat {

namespace {

using vrel_actions::ActionAddress;
using vrel_actions::ActionSpec;
using vrel_actions::OperationType;
using vrel_actions::Resource;

// Message titles in the catalog are cut to this many characters by first_chars; resolve uses 72
// for its labels.
constexpr std::size_t title_chars = 96;

// The action address that every catalog entry points at: the resource key with the action name
// "open".
std::string open_address(std::string const& resource) { return ActionAddress { resource, "open" }.encode(); }

// Voice channels get a speaker sign, every other kind "#"; the catalog puts it straight before the
// name and resolve adds a space between them.
std::string sign_of(ChannelKind kind) { return kind == ChannelKind::Voice ? "🔊" : "#"; }

// Concatenates the parts with one space between each; the separator is skipped only while the
// output is still empty, so joined("a", "", "b") gives "a  b".
template <class... Parts> std::string joined(Parts const&... parts)
{
    std::string out;
    ((out += (out.empty() ? "" : " "), out += parts), ...);
    return out;
}

// A resource with exactly one action, "open", of View type, whose payload is the chat operation
// encoded for the wire.
Resource with_open(std::string address, std::string kind, std::string label, std::string action_label,
    ChatOperation const& operation)
{
    return Resource(std::move(address), std::move(kind), std::move(label))
        .with_action(ActionSpec(
            "open", std::move(action_label), OperationType::View, wire::encode_operation(operation)));
}

// First row with a matching id, found by linear search, or null; the pointer stays valid only
// while `rows` is not changed.
template <class T> T const* by_id(std::vector<T> const& rows, std::string_view id)
{
    auto const it = std::find_if(rows.begin(), rows.end(), [&](T const& row) { return row.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

} // namespace

// Messages are gathered channel by channel in the order of `channels`, so each message's position
// in the catalog follows its channel.
SearchSource search_source(Document const& doc)
{
    SearchSource source { workspaces(doc), channels(doc), categories(doc), {}, people(doc) };
    for (Channel const& channel : source.channels) {
        auto list = messages(doc, channel.id);
        std::move(list.begin(), list.end(), std::back_inserter(source.messages));
    }
    return source;
}

ChatSearchProvider::ChatSearchProvider(SearchSource source)
    : m_source(std::move(source))
    , m_catalog("Chat")
{
    // Every entry's action address is derived from its key here, so the catalog and resolve agree
    // on the address a hit opens.
    auto const add = [&](std::string key, vrel_ui::SearchResult result, std::string const& text) {
        result.action_address = open_address(key);
        m_catalog.add(std::move(key), std::move(result), text);
    };
    for (Workspace const& w : m_source.workspaces)
        add(address(ResourceKind::Workspace, w.id), { "Workspaces", w.name, std::nullopt, "Workspace", {} },
            w.name);
    // For a voice channel "standup" with topic " daily " in workspace "Team", the title is
    // "🔊standup", the subtitle "Team · daily" and the searchable text "standup  daily  Team"; a
    // blank topic leaves the subtitle as the workspace name alone.
    for (Channel const& c : m_source.channels) {
        std::string const space = workspace_name(c.workspace);
        std::string_view const topic = trim(c.topic);
        std::string subtitle = space;
        if (!topic.empty())
            subtitle += " · " + std::string(topic);
        add(address(ResourceKind::Channel, c.id),
            { "Conversations", sign_of(c.kind) + c.name, subtitle, std::nullopt, {} },
            joined(c.name, c.topic, space));
    }
    for (Category const& c : m_source.categories) {
        std::string const space = workspace_name(c.workspace);
        add(address(ResourceKind::Category, c.id),
            { "Categories", c.name, space + " · " + (c.collapsed ? "collapsed" : "expanded"), std::nullopt,
                {} },
            joined(c.name, space));
    }
    // A message whose channel is not in the snapshot gets no entry. A message with blank text is
    // titled by its attachment's name, or "Attachment" when it has none.
    for (Message const& m : m_source.messages) {
        Channel const* c = channel(m.channel);
        if (!c)
            continue;
        std::string_view title = trim(m.text);
        if (title.empty())
            title = m.attachment ? std::string_view(attachment_name(*m.attachment)) : "Attachment";
        std::string const author = person_name(m.author);
        add(address(ResourceKind::Message, m.id),
            { "Messages", std::string(first_chars(title, title_chars)),
                author + " · " + sign_of(c->kind) + c->name + " · " + workspace_name(c->workspace),
                std::nullopt, {} },
            joined(author, m.text, m.attachment ? attachment_name(*m.attachment) : std::string()));
    }
    // People are searchable by name and by id; agents are shown with the kind "Agent".
    for (Person const& p : m_source.people)
        add(address(ResourceKind::Person, p.id),
            { "People", p.name, std::nullopt, p.agent ? "Agent" : "Person", {} }, joined(p.name, p.id));
}

// Both the page size and the overall limit are lowered to the toolkit's maximum before the catalog
// sees them.
vrel_ui::SearchPage ChatSearchProvider::query_page(std::string_view text,
    std::optional<vrel_ui::SearchCursor> const& cursor, std::size_t page_size, std::size_t limit) const
{
    return m_catalog.query_page(text, cursor, std::min(page_size, vrel_ui::max_search_hits),
        std::min(limit, vrel_ui::max_search_hits));
}

// At most one branch applies, chosen by the parsed address kind. An address that fails to parse,
// has another kind or names an id no longer in the snapshot gives none.
std::optional<Resource> ChatSearchProvider::resolve(std::string_view address) const
{
    auto const parsed = parse_address(address);
    auto const id_after = [&](ResourceKind kind) -> std::optional<std::string_view> {
        return parsed && parsed->kind == kind ? std::optional(parsed->id) : std::nullopt;
    };
    std::string const resource(address);
    if (auto const id = id_after(ResourceKind::Workspace)) {
        if (Workspace const* w = workspace(*id))
            return with_open(resource, std::string(kind_name(ResourceKind::Workspace)), w->name,
                "Open workspace", OpenWorkspace { w->id });
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Channel)) {
        if (Channel const* c = channel(*id)) {
            return with_open(resource, std::string(kind_name(ResourceKind::Channel)),
                sign_of(c->kind) + " " + c->name, "Open conversation", OpenChannel { c->workspace, c->id });
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Category)) {
        if (Category const* c = by_id(m_source.categories, *id)) {
            return with_open(resource, std::string(kind_name(ResourceKind::Category)), c->name,
                "Open category", OpenCategory { c->workspace, c->id });
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Person)) {
        if (Person const* p = by_id(m_source.people, *id))
            return with_open(resource, std::string(kind_name(ResourceKind::Person)), p->name, "Open person",
                OpenPerson { p->id });
        return std::nullopt;
    }
    // A message resolves only when its channel is still present, because revealing it needs the
    // channel's workspace; the thread parent is passed along so a reply can be revealed inside its
    // thread.
    if (auto const id = id_after(ResourceKind::Message)) {
        Message const* m = by_id(m_source.messages, *id);
        Channel const* c = m ? channel(m->channel) : nullptr;
        if (m && c) {
            return with_open(resource, std::string(kind_name(ResourceKind::Message)),
                person_name(m->author) + ": " + std::string(first_chars(trim(m->text), 72)), "Reveal message",
                RevealMessage { c->workspace, c->id, m->id, m->parent });
        }
    }
    return std::nullopt;
}

Workspace const* ChatSearchProvider::workspace(std::string_view id) const
{
    return by_id(m_source.workspaces, id);
}

Channel const* ChatSearchProvider::channel(std::string_view id) const { return by_id(m_source.channels, id); }

// An unknown workspace id shows as "Workspace" rather than failing.
std::string ChatSearchProvider::workspace_name(std::string_view id) const
{
    Workspace const* w = workspace(id);
    return w ? w->name : std::string("Workspace");
}

// An author who is not among the people shows as the raw id.
std::string ChatSearchProvider::person_name(std::string_view id) const
{
    Person const* p = by_id(m_source.people, id);
    return p ? p->name : std::string(id);
}

} // namespace chat
