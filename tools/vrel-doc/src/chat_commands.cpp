// The commands that read and drive a workspace file through the chat's own document layer.

#include "commands.h"
#include "loading.h"

#include <actions/wire.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <vrel_ui/persist.h>

#include <nlohmann/json.hpp>

#include <ostream>

namespace vrel_doc {

namespace {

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
    std::string out = "{\"id\":" + json_string(m.id) + ",\"channel\":" + json_string(m.channel)
        + ",\"author\":" + json_string(m.author) + ",\"ts\":" + std::to_string(m.ts)
        + ",\"text\":" + json_string(m.text) + ",\"edited\":" + (m.edited ? "true" : "false")
        + ",\"pinned\":" + (m.pinned ? "true" : "false") + ",\"history\":[";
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
    out += "],\"reference\":" + json_or_null(m.reference) + ",\"attachment\":" + json_or_null(m.attachment)
        + ",\"work\":" + json_or_null(m.work) + "}";
    return out;
}

} // namespace

int apply(
    std::filesystem::path const& file, std::string_view action_json, std::ostream& out, std::ostream& err)
{
    auto action = chat::wire::from_json<chat::ChatAction>(action_json);
    if (!action) {
        err << "vrel-doc: action: " << action.error().message << "\n";
        return 1;
    }
    vrel_ui::PersistOptions options;
    options.report = [&](std::string_view line) { err << "vrel-doc: " << line << "\n"; };
    auto opened = vrel_ui::persist::open_file(options, file);
    if (!opened) {
        err << "vrel-doc: " << opened.error().message << "\n";
        return 1;
    }
    automerge::Document& doc = opened.value()->document();
    auto const before = doc.heads();
    chat::apply_action(doc, action.value());
    bool const changed = doc.heads() != before;
    if (auto const& failure = opened.value()->last_error()) {
        err << "vrel-doc: " << failure->message << "\n";
        return 1;
    }
    out << (changed ? "changed\n" : "unchanged\n");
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
    for (std::size_t i = 0; i < list.size(); ++i)
        out << (i ? ",\n" : "\n") << message_json(list[i]);
    out << (list.empty() ? "]\n" : "\n]\n");
    return 0;
}

} // namespace vrel_doc
