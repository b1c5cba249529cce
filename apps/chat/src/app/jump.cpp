/*
 * Builds and draws the conversation switcher. jump_results turns a query into non-archived
 * channels, either in snapshot order or in the hit order of a ChatSearchProvider built over the
 * snapshot. jump_rect sizes the card from the result count, and draw_jump uses that same rect to
 * lay out the field and rows, so the drawn rows always fit the card.
 */
#include <app/jump.h>

#include <app/chat_state.h>

#include <actions/address.h>
#include <actions/registry.h>
#include <search.h>

#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat {

namespace {

constexpr float card_width = 560;
constexpr float field_height = 48;
constexpr float row_height = 38;
constexpr float inset = 8;

std::string workspace_name(Snapshot const& snapshot, std::string_view id)
{
    for (Workspace const& w : snapshot.workspaces)
        if (w.id == id)
            return w.name;
    return {};
}

} // namespace

std::vector<JumpResult> jump_results(Snapshot const& snapshot, std::string_view query)
{
    std::vector<JumpResult> results;
    // Both paths push through here, so the archived filter and the max_jump_results cap hold for
    // both, and once the cap is reached later candidates are ignored.
    auto const push = [&](Channel const& channel) {
        if (channel.archived || results.size() >= max_jump_results)
            return;
        results.push_back(
            { channel.id, channel_heading(channel), workspace_name(snapshot, channel.workspace) });
    };
    if (trim(query).empty()) {
        for (Channel const& channel : snapshot.channels)
            push(channel);
        return results;
    }
    // Only the channels go into the catalog: a jump lands on a conversation.
    SearchSource source;
    source.workspaces = snapshot.workspaces;
    source.channels = snapshot.channels;
    ChatSearchProvider const provider(std::move(source));
    auto const page
        = provider.query_page(query, std::nullopt, vrel_ui::max_search_hits, vrel_ui::max_search_hits);
    for (vrel_ui::SearchHit const& hit : page.hits) {
        // Hit keys are parsed as resource addresses; keys that fail to parse, name another kind,
        // or name a channel absent from the snapshot are skipped, and the provider's order is
        // kept.
        auto const parsed = parse_address(hit.key);
        if (!parsed || parsed->kind != ResourceKind::Channel)
            continue;
        auto const it = std::find_if(snapshot.channels.begin(), snapshot.channels.end(),
            [&](Channel const& c) { return c.id == parsed->id; });
        if (it != snapshot.channels.end())
            push(*it);
    }
    return results;
}

vrel_ui::Rect jump_rect(vrel_ui::Rect window, std::size_t results)
{
    float const width = std::min(card_width, std::max(window.w - 32, 120.f));
    // The field band (48) plus the gap and bottom inset around the rows; an empty list still
    // reserves one 38 row for the no-match line, so 0 results give 102 and 3 give 178.
    float const height = field_height + inset + float(std::max<std::size_t>(results, 1)) * row_height + inset;
    return { window.x + (window.w - width) / 2, window.y + std::min(80.f, window.h * 0.1f), width, height };
}

void draw_jump(View& view, JumpState& jump)
{
    auto const& theme = view.theme;
    vrel_ui::Rect const card = jump_rect(view.window, jump.results.size());

    // Added before the popover layer is pushed, so it lies beneath the card's regions and catches
    // clicks that miss the card.
    view.hits.add(view.window, target::Dismiss {});
    view.scene.begin_layer(vrel_ui::Layer::Popover);
    view.hits.push_layer(vrel_ui::Layer::Popover);
    vrel_ui::painters::shadow(view.scene, theme, card, 14);
    view.scene.fill_round_rect(card, 14, theme.surface);
    vrel_ui::painters::panel_border(view.scene, theme, card, 14);

    // The field is 40 high from card.y+8, so its bottom is card.y+48 and rows start at card.y+56,
    // which is the layout jump_rect's height assumes.
    vrel_ui::Rect const field { card.x + inset, card.y + inset, card.w - 2 * inset, field_height - inset };
    view.scene.fill_round_rect(field, 10, theme.subtle_surface);
    view.scene.stroke_round_rect(field, 10, 1.6f, theme.accent);
    jump.input.set_placeholder("Jump to a conversation…");
    jump.input.apply_layout_external(field);
    jump.input.draw(view.draw);

    float y = field.bottom() + inset;
    if (jump.results.empty()) {
        view.text.draw_fitted(view.scene, "No conversation matches", { card.x + 20, y + 10 }, card.w - 40, 13,
            vrel_ui::Weight::Regular, theme.text_muted);
    }
    for (std::size_t i = 0; i < jump.results.size(); ++i) {
        JumpResult const& result = jump.results[i];
        vrel_ui::Rect const row { card.x + inset, y, card.w - 2 * inset, row_height };
        target::JumpTo target { result.channel };
        bool const highlighted = i == jump.highlighted || view.hits.hovered(region_id(target, row));
        if (highlighted)
            view.scene.fill_round_rect(row, 8, theme.selected);
        // The workspace name gets its measured width, capped at 40% of the row; the title gets the
        // rest minus 12 left padding, 12 right padding and a 12 gap.
        float const place_width = std::min(row.w * 0.4f, view.text.measure(result.place, 12).w);
        float const text_y = row.y + (row_height - view.text.line_height(14)) / 2;
        view.text.draw_fitted(view.scene, result.title, { row.x + 12, text_y }, row.w - place_width - 36, 14,
            vrel_ui::Weight::Medium, theme.text);
        view.text.draw_fitted(view.scene, result.place, { row.right() - 12 - place_width, text_y + 1 },
            place_width, 12, vrel_ui::Weight::Regular, theme.text_muted);
        view.hits.add(row, std::move(target));
        y += row_height;
    }
    view.hits.pop_layer();
    view.scene.end_layer();
}

} // namespace chat
