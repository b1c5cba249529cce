/*
 * Lays out and paints the attachment picker popover above the composer: a header with the title
 * and entry count, an optional status line, a hairline, up to a scale-dependent number of file
 * rows, and a "+N more" note. layout_attach_picker computes the popover and row rectangles from
 * the entry count, composer, window and scale s. draw_attach_picker paints with that same layout
 * and registers the hit targets, so the painted rows and the pressable areas coincide. Each row
 * shows a thumbnail, the shareable name and the size, and becomes an AttachPick target only while
 * no import is pending.
 */
#include <app/attach_picker.h>

#include <actions/wire_json.h>

#include <vrel_ui/bytes.h>
#include <vrel_ui/painters.h>

#include <algorithm>

namespace chat {

namespace {

using vrel_ui::Point;
using vrel_ui::Rect;
using vrel_ui::Weight;

constexpr float kRadius = 14;
constexpr char kPictureGlyph[] = "\U0001F5BC";
constexpr char kFilmGlyph[] = "\U0001F3AC";
constexpr char kPageGlyph[] = "\U0001F4C4";

// Fewer rows at larger scales: s = 1.0 gives 6, s = 1.3 gives 4, s = 2.0 gives 2.
std::size_t row_limit(float s) { return s <= 1.15f ? 6 : s <= 1.5f ? 4 : 2; }

void centred(View& view, std::string_view text, Point centre, float size)
{
    vrel_ui::Size const extent = view.text.measure_weighted(text, size, Weight::Regular);
    view.text.draw_text_weighted(view.scene, text, { centre.x - extent.w / 2, centre.y - extent.h / 2 }, size,
        Weight::Regular, view.theme.text);
}

// Videos always get a tile with a film glyph. Images use the cached picture once it is Ready, and
// otherwise fall back to a picture glyph like other files' page glyph. Every case gets the same
// outline.
void draw_thumbnail(View& view, PickerEntry const& entry, Rect thumb)
{
    auto const& theme = view.theme;
    bool drawn = false;
    if (entry.video) {
        view.scene.fill_round_rect(thumb, 8, theme.video);
        centred(view, kFilmGlyph, thumb.center(), 16);
        drawn = true;
    } else if (is_image_name(entry.name)) {
        vrel_ui::ImageState const image = view.images.get(thumbnail_key(entry));
        if (image.kind == vrel_ui::ImageState::Ready && image.image) {
            vrel_ui::paint_image_cover(view.scene, image.image, thumb, 8);
            drawn = true;
        }
    }
    if (!drawn) {
        view.scene.fill_round_rect(thumb, 8, theme.subtle_surface);
        centred(view, is_image_name(entry.name) ? kPictureGlyph : kPageGlyph, thumb.center(), 16);
    }
    view.scene.stroke_round_rect(thumb, 8, 1, vrel_ui::Colors::hairline_on(theme.subtle_surface, 26));
}

void draw_row(View& view, PickerEntry const& entry, Rect row, Point pointer, bool pressable)
{
    // k caps the scale at 1.2 for paddings, so they grow more slowly than the row height, which
    // uses s.
    float const s = view.s, k = std::min(s, 1.2f);
    auto const& theme = view.theme;
    if (row.contains(pointer))
        view.scene.fill_round_rect(row, 10, vrel_ui::Colors::lift(theme.accent, 0.35f));
    float const thumb_x = row.x + 6 * k;
    Rect const thumb
        = Rect::from_edges(thumb_x, row.y + 5 * k, thumb_x + 52 * std::min(s, 1.15f), row.bottom() - 5 * k);
    draw_thumbnail(view, entry, thumb);
    float const middle = row.y + row.h / 2;
    float const text_x = thumb.right() + 12;
    view.text.draw_fitted(view.scene, shareable_name(entry.name), { text_x, middle - 15 * k },
        row.right() - thumb.right() - 16, 13.5f, Weight::Regular, theme.text);
    view.text.draw_text_weighted(view.scene, vrel_ui::bytes(entry.size), { text_x, middle + 4 * k }, 11,
        Weight::Regular, theme.text_muted);
    // Rows get no target while an import is pending, so a press cannot start a second one.
    if (pressable)
        view.hits.add(row, target::AttachPick { entry.path.native() });
}

} // namespace

// The same key the thumbnail lookup uses, made valid UTF-8 from the native path.
std::string thumbnail_key(PickerEntry const& entry) { return wire::valid_utf8(entry.path.native()); }

bool is_failure_status(std::string_view status)
{
    // Both "Attachment picker failed: …" and "Attachment import cancelled: permission changed"
    // match here and are drawn in the error colour.
    return status.find("failed") != std::string_view::npos
        || status.find("cancelled") != std::string_view::npos;
}

AttachPickerLayout layout_attach_picker(std::size_t n, Rect composer, Rect window, float s)
{
    std::size_t const limit = row_limit(s);
    std::size_t const shown = std::min(n, limit);
    // Example at s = 1 with n = 10: limit 6, list = 52·6 + 8 = 320, more = 20, height = 56 + 320 +
    // 20 + 8 = 404. With n = 0 the list is 46 tall, giving height 110.
    float const list = n > 0 ? 52 * s * float(shown) + 8 : 46 * s;
    float const more = n > limit ? 20 * s : 0;
    float const height = 56 * s + list + more + 8;
    // Example at s = 1 in a 300-wide window: min(360, 276) = 276, and it never drops below 220.
    float const width = std::max(std::min(360 * std::min(s, 1.25f), window.w - 24), 220.f);
    // Aligned with the composer, pushed left to keep a 12 margin on the right, but never past 12
    // from the window's left edge.
    float const left = std::max(std::min(composer.x, window.right() - width - 12), window.x + 12);
    float const bottom = composer.y - 10;
    float const top = std::max(bottom - height, window.y + 12);

    AttachPickerLayout layout;
    layout.popover = Rect::from_edges(left, top, left + width, bottom);
    float const k = std::min(s, 1.2f);
    for (std::size_t i = 0; i < shown; ++i) {
        // Example at s = 1, row 2: top + 56 + 4 + 104 = top + 164, and each row is 52 − 6 = 46
        // tall.
        float const row_top = top + 56 * s + 4 + 52 * s * float(i);
        layout.rows.push_back(
            Rect::from_edges(left + 6, row_top, left + width - 6, row_top + 52 * s - 6 * k));
    }
    layout.more = n > limit ? n - limit : 0;
    return layout;
}

void draw_attach_picker(
    View& view, AttachState const& state, Rect composer, std::string_view dir, Point pointer)
{
    float const s = view.s, k = std::min(s, 1.2f);
    auto const& theme = view.theme;
    AttachPickerLayout const layout = layout_attach_picker(state.entries.size(), composer, view.window, s);
    Rect const box = layout.popover;

    view.scene.begin_layer(vrel_ui::Layer::Popover);
    view.hits.push_layer(vrel_ui::Layer::Popover);
    // Behind the rows, over everything else: a press anywhere but on a row closes the picker.
    view.hits.add(view.window, target::Dismiss {});
    vrel_ui::painters::shadow(view.scene, theme, box, kRadius);
    view.scene.fill_round_rect(box, kRadius, theme.surface);
    vrel_ui::painters::panel_border(view.scene, theme, box, kRadius);
    vrel_ui::painters::edge_outline(view.scene, theme, box, kRadius);

    view.text.draw_text_weighted(
        view.scene, "Share a file", { box.x + 14 * k, box.y + 12 * s }, 13.5f, Weight::Regular, theme.text);
    std::string const count = std::to_string(state.entries.size());
    float const count_w = view.text.measure_weighted(count, 11.5f, Weight::Regular).w;
    view.text.draw_text_weighted(view.scene, count, { box.right() - 14 * k - count_w, box.y + 14 * s }, 11.5f,
        Weight::Regular, theme.text_muted);

    bool const loading = state.listing.has_value();
    // While a listing is pending, its "Loading attachments…" text is shown as the empty-list line
    // below instead.
    if (state.status && !(loading && *state.status == "Loading attachments…")) {
        std::string const& status = *state.status;
        bool const bad = is_failure_status(status);
        view.text.draw_fitted(view.scene, status, { box.x + 14 * k, box.y + 30 * s }, box.w - 28, 10.5f,
            Weight::Regular, bad ? theme.error : theme.text_muted);
    }
    float const separator = box.y + 56 * s - 4;
    view.scene.fill_rect(
        Rect { box.x, separator, box.w, 1 }, vrel_ui::Colors::hairline_on(theme.surface, 26));

    // Same test as the rows' hit targets in draw_row: no pending import.
    bool const pressable = !state.import.has_value();
    for (std::size_t i = 0; i < layout.rows.size(); ++i)
        draw_row(view, state.entries[i], layout.rows[i], pointer, pressable);
    if (layout.more > 0)
        view.text.draw_text_weighted(view.scene, "+" + std::to_string(layout.more) + " more in the workspace",
            { box.x + 14, box.bottom() - 16 }, 11, Weight::Regular, theme.text_muted);
    if (state.entries.empty()) {
        // An empty list reads as loading only while a listing ticket is pending; otherwise it
        // names the directory.
        std::string const empty
            = loading ? std::string("Loading attachments…") : "No attachments in " + wire::valid_utf8(dir);
        view.text.draw_fitted(view.scene, empty, { box.x + 14 * k, box.y + 66 * s }, box.w - 28, 12.5f,
            Weight::Regular, theme.text_muted);
    }
    view.hits.pop_layer();
    view.scene.end_layer();
}

} // namespace chat
