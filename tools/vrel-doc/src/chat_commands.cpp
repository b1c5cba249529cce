// The commands that read and drive a workspace file through the chat's own document layer.

#include "commands.h"
#include "loading.h"

#include <actions/operations.h>
#include <actions/registry.h>
#include <actions/wire.h>
#include <attachments.h>
#include <doc/apply.h>
#include <doc/ids.h>
#include <doc/queries.h>
#include <doc/seed.h>
#include <search.h>
#include <vrel_ui/persist.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <ostream>

namespace vrel_doc {

namespace {

// Compact output that keeps non-ASCII text as UTF-8 and replaces invalid UTF-8 with U+FFFD instead
// of throwing.
std::string json_string(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <class T> std::string json_or_null(std::optional<T> const& value)
{
    return value ? chat::wire::to_json(*value) : std::string("null");
}

// Fields in the record's declaration order; nested records in their wire form.
std::string message_json(chat::Message const& m)
{
    // Built by hand so fields come out in a fixed order; every string goes through json_string.
    std::string out = "{\"id\":" + json_string(m.id) + ",\"channel\":" + json_string(m.channel)
        + ",\"author\":" + json_string(m.author) + ",\"ts\":" + std::to_string(m.ts)
        + ",\"text\":" + json_string(m.text) + ",\"edited\":" + (m.edited ? "true" : "false")
        + ",\"pinned\":" + (m.pinned ? "true" : "false") + ",\"history\":[";
    // The first element opens without a comma; each later one is prefixed by one.
    for (std::size_t i = 0; i < m.history.size(); ++i) {
        out += i ? ",{" : "{";
        out += "\"text\":" + json_string(m.history[i].text) + ",\"ts\":" + std::to_string(m.history[i].ts)
            + "}";
    }
    out += "],\"parent\":" + (m.parent ? json_string(*m.parent) : std::string("null")) + ",\"reactions\":[";
    for (std::size_t i = 0; i < m.reactions.size(); ++i) {
        out += i ? ",{" : "{";
        out += "\"emoji\":" + json_string(m.reactions[i].emoji) + ",\"users\":[";
        for (std::size_t u = 0; u < m.reactions[i].users.size(); ++u)
            out += (u ? "," : "") + json_string(m.reactions[i].users[u]);
        out += "]}";
    }
    out += "],\"mentions\":[";
    for (std::size_t i = 0; i < m.mentions.size(); ++i)
        out += (i ? "," : "") + chat::wire::to_json(m.mentions[i]);
    // Absent optional records become null; present ones take their wire form.
    out += "],\"reference\":" + json_or_null(m.reference) + ",\"attachment\":" + json_or_null(m.attachment)
        + ",\"work\":" + json_or_null(m.work) + "}";
    return out;
}

// ordered_json keeps keys in insertion order; a missing parameter becomes null, and children are
// converted recursively.
nlohmann::ordered_json resource_json(vrel_actions::Resource const& resource)
{
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    for (vrel_actions::ActionSpec const& action : resource.actions()) {
        nlohmann::ordered_json parameter = nullptr;
        if (auto const& p = action.parameter())
            parameter = { { "name", p->name }, { "label", p->label }, { "placeholder", p->placeholder } };
        actions.push_back({ { "id", action.id() }, { "label", action.label() },
            { "type", vrel_actions::to_string(action.operation_type()) },
            { "destructive", action.is_destructive() }, { "parameter", std::move(parameter) } });
    }
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (vrel_actions::Resource const& child : resource.children())
        children.push_back(resource_json(child));
    return { { "address", resource.address() }, { "kind", resource.kind() }, { "label", resource.label() },
        { "actions", std::move(actions) }, { "children", std::move(children) } };
}

chat::RegistryContext registry_context(std::string_view user)
{
    chat::RegistryContext context;
    context.local_user = user;
    context.now = chat::unix_now;
    return context;
}

// The workspace file opened as the app opens it: locked, recovered, every change appended and
// flushed. Failures and status lines go to `err`.
std::unique_ptr<vrel_ui::PersistedDocument> open_workspace(
    std::filesystem::path const& file, std::ostream& err)
{
    vrel_ui::PersistOptions options;
    // Status and failure lines from opening and writing go to `err`, prefixed with the tool name.
    options.report = [&err](std::string_view line) { err << "vrel-doc: " << line << "\n"; };
    auto opened = vrel_ui::persist::open_file(options, file);
    // On failure the message is printed and null returned, which each caller turns into exit code
    // 1.
    if (!opened) {
        err << "vrel-doc: " << opened.error().message << "\n";
        return nullptr;
    }
    return std::move(opened).value();
}

} // namespace

int search_file(
    std::filesystem::path const& file, std::string_view query, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    // One line per hit, tab-separated: section, title, subtitle or empty, action address, and
    // match kind, at most max_search_hits lines.
    chat::ChatSearchProvider const provider(chat::search_source(*doc));
    for (vrel_ui::SearchHit const& hit : provider.query(query, vrel_ui::max_search_hits).hits) {
        char const* match = hit.match == vrel_ui::SearchMatch::Exact ? "exact"
            : hit.match == vrel_ui::SearchMatch::Prefix              ? "prefix"
                                                                     : "fuzzy";
        out << hit.result.section << '\t' << hit.result.title << '\t' << hit.result.subtitle.value_or("")
            << '\t' << hit.result.action_address << '\t' << match << '\n';
    }
    return 0;
}

int seed(std::filesystem::path const& file, std::ostream& out, std::ostream& err)
{
    auto opened = open_workspace(file, err);
    if (!opened)
        return 1;
    // False means the workspace was seeded already; both cases exit 0.
    bool const wrote = chat::seed_demo(opened->document());
    out << (wrote ? "seeded\n" : "already seeded\n");
    return 0;
}

int resources(std::filesystem::path const& file, std::string_view user, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    nlohmann::ordered_json tree = nlohmann::ordered_json::array();
    for (vrel_actions::Resource const& resource : chat::resource_tree(*doc, registry_context(user)))
        tree.push_back(resource_json(resource));
    out << tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

// Checks run in order: open, resolve the address, find the action, require --yes for destructive
// ones, build the arguments; any failure exits 1 with one line.
int run_action(RunRequest const& request, std::ostream& out, std::ostream& err)
{
    auto opened = open_workspace(request.file, err);
    if (!opened)
        return 1;
    automerge::Document& doc = opened->document();
    auto const resource = chat::resolve_resource(doc, registry_context(request.user), request.address);
    if (!resource) {
        err << "vrel-doc: " << request.address << ": no such resource\n";
        return 1;
    }
    vrel_actions::ActionSpec const* chosen = resource->find_action(request.action);
    if (!chosen) {
        std::string known;
        for (vrel_actions::ActionSpec const& s : resource->actions())
            known += (known.empty() ? "" : ", ") + s.id();
        err << "vrel-doc: " << request.address << " has no action " << request.action << " (it has " << known
            << ")\n";
        return 1;
    }
    if (chosen->is_destructive() && !request.confirmed) {
        err << "vrel-doc: " << chosen->label() << " cannot be undone; add --yes to run it\n";
        return 1;
    }
    vrel_actions::ActionArgs args;
    if (request.value)
        args.set("value", *request.value);
    auto const encoded = chosen->build(args);
    if (!encoded) {
        err << "vrel-doc: " << request.action << ": the argument was refused\n";
        return 1;
    }
    // An action of another kind is printed for the window to run and exits 0 with nothing changed.
    if (encoded->kind != chat::wire::action_kind) {
        out << encoded->kind << " " << encoded->payload << "\n";
        err << "vrel-doc: " << chosen->label() << " is run by the app's window; nothing was changed\n";
        return 0;
    }
    chat::ActionHost host;
    chat::register_chat_actions(host.registry);
    auto const action = chat::wire::from_json<chat::ChatAction>(encoded->payload);
    auto const before = doc.heads();
    // The reported line is the host's last warning when one was raised, else a decoding failure.
    if (!action || !chat::dispatch_chat_action(host, doc, action.value())) {
        err << "vrel-doc: "
            << (host.warnings.empty() ? std::string("the action did not decode") : host.warnings.back())
            << "\n";
        return 1;
    }
    // Checked after the change, since a failure to append or flush it shows up only here.
    if (auto const& failure = opened->last_error()) {
        err << "vrel-doc: " << failure->message << "\n";
        return 1;
    }
    // Comparing heads tells a change from an action that left the document as it was.
    out << (doc.heads() != before ? "changed\n" : "unchanged\n");
    return 0;
}

int apply(
    std::filesystem::path const& file, std::string_view action_json, std::ostream& out, std::ostream& err)
{
    // Parsed before opening, so a malformed action never opens or locks the workspace.
    auto action = chat::wire::from_json<chat::ChatAction>(action_json);
    if (!action) {
        err << "vrel-doc: action: " << action.error().message << "\n";
        return 1;
    }
    auto opened = open_workspace(file, err);
    if (!opened)
        return 1;
    automerge::Document& doc = opened->document();
    auto const before = doc.heads();
    chat::apply_action(doc, action.value());
    bool const changed = doc.heads() != before;
    if (auto const& failure = opened->last_error()) {
        err << "vrel-doc: " << failure->message << "\n";
        return 1;
    }
    out << (changed ? "changed\n" : "unchanged\n");
    return 0;
}

int attach(AttachRequest const& request, vrel_doc::BlobStore& store, std::ostream& out, std::ostream& err)
{
    auto opened = open_workspace(request.file, err);
    if (!opened)
        return 1;
    automerge::Document& doc = opened->document();
    auto const all = chat::channels(doc);
    // Checked before importing, so no file is copied into the store for a channel that does not
    // exist.
    if (std::none_of(
            all.begin(), all.end(), [&](chat::Channel const& c) { return c.id == request.channel; })) {
        err << "vrel-doc: attach: no channel " << request.channel << "\n";
        return 1;
    }
    // The same import the window runs: read, check, store, read back and compare.
    auto const imported = chat::import_file(request.path, store);
    if (!imported) {
        err << "vrel-doc: attach: " << imported.error() << "\n";
        return 1;
    }
    std::int64_t const now = std::int64_t(std::time(nullptr));
    chat::SendMessage message;
    message.channel = request.channel;
    message.id = chat::new_id("m_");
    message.author = request.user;
    // A clock reading below zero falls back to a fixed timestamp, so a negative ts is never
    // stored.
    message.ts = now < 0 ? 1782477600 : now;
    message.attachment = chat::attachment_for(*imported);
    chat::apply_action(doc, message);
    if (auto const& failure = opened->last_error()) {
        err << "vrel-doc: " << failure->message << "\n";
        return 1;
    }
    // Read back to confirm the message landed before reporting its id and the blob reference.
    if (!chat::find_message_anywhere(doc, message.id)) {
        err << "vrel-doc: attach: the workspace did not take the message\n";
        return 1;
    }
    out << message.id << " " << imported->blob << "\n";
    return 0;
}

int messages(
    std::filesystem::path const& file, std::string_view channel, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    auto const list = chat::messages(*doc, channel);
    out << "[";
    // Each message on its own line; an empty channel prints "[]".
    for (std::size_t i = 0; i < list.size(); ++i)
        out << (i ? ",\n" : "\n") << message_json(list[i]);
    out << (list.empty() ? "]\n" : "\n]\n");
    return 0;
}

int channels(std::filesystem::path const& file, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    // Two arrays, categories then channels, with the channel kind as "voice" or "text".
    nlohmann::ordered_json categories = nlohmann::ordered_json::array();
    for (chat::Category const& c : chat::categories(*doc))
        categories.push_back({ { "id", c.id }, { "workspace", c.workspace }, { "name", c.name },
            { "order", c.order }, { "collapsed", c.collapsed } });
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (chat::Channel const& c : chat::channels(*doc))
        channels.push_back({ { "id", c.id }, { "workspace", c.workspace }, { "category", c.category },
            { "name", c.name }, { "topic", c.topic }, { "order", c.order },
            { "kind", c.kind == chat::ChannelKind::Voice ? "voice" : "text" }, { "archived", c.archived } });
    nlohmann::ordered_json const listed { { "categories", std::move(categories) },
        { "channels", std::move(channels) } };
    out << listed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

} // namespace vrel_doc
