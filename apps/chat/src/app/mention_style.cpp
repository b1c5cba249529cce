/*
 * Colour and range helpers for drawing mentions. Colours are converted to 8-bit channels and mixed
 * towards the surface, the person's colour, or black and white, until a contrast target is met.
 * drawable_mentions validates each mention's byte range against the text and on_boundary, orders
 * them, and keeps non-overlapping ones.
 */
#include <app/mention_style.h>

#include <base/utf8.h>

#include <vrel_ui/theme.h>

#include <algorithm>
#include <cmath>

namespace chat {

namespace {

std::uint8_t channel8(float v) noexcept
{
    // NaN reads as 0, so a broken colour still gives a defined one.
    float const unit = std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
    // 0.5 maps to lround(127.5) = 128.
    return static_cast<std::uint8_t>(std::lround(unit * 255.f));
}

std::uint8_t mix_channel(std::uint8_t a, std::uint8_t b, double t) noexcept
{
    double const v = double(a) + (double(b) - double(a)) * t;
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

constexpr Rgb8 black8 { 0, 0, 0 };
constexpr Rgb8 white8 { 255, 255, 255 };

// Whether the byte at `at` starts a character as the text renderer counts them: the end, an
// ASCII or lead byte, or a byte no valid sequence before it covers (each broken byte stands alone).
bool on_boundary(std::string_view text, std::size_t at) noexcept
{
    if (at == 0 || at >= text.size())
        return true;
    if (!base::utf8::detail::is_continuation(static_cast<unsigned char>(text[at])))
        return true;
    std::size_t const earliest = at >= 3 ? at - 3 : 0;
    // Looks back at most three bytes for a lead byte. If a valid sequence from there reaches past
    // `at` (for example, `at` pointing at the second byte of a two-byte character), `at` is inside
    // that character. If every byte in the window is a continuation byte, `at` stands alone.
    for (std::size_t lead = at; lead-- > earliest;) {
        if (base::utf8::detail::is_continuation(static_cast<unsigned char>(text[lead])))
            continue;
        auto const decoded = base::utf8::decode(text.substr(lead));
        return !(decoded.status == base::utf8::Status::Valid && lead + decoded.length > at);
    }
    return true;
}

} // namespace

Rgb8 to_rgb8(vrel_ui::Color c) noexcept { return { channel8(c.r), channel8(c.g), channel8(c.b) }; }

vrel_ui::Color from_rgb8(Rgb8 c) noexcept
{
    return vrel_ui::Color::rgb((std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b);
}

Rgb8 mix_rgb8(Rgb8 a, Rgb8 b, double t) noexcept
{
    return { mix_channel(a.r, b.r, t), mix_channel(a.g, b.g, t), mix_channel(a.b, b.b, t) };
}

double contrast_rgb8(Rgb8 a, Rgb8 b) noexcept
{
    return vrel_ui::Colors::contrast_ratio(from_rgb8(a), from_rgb8(b));
}

Rgb8 adjust_to_contrast(Rgb8 colour, Rgb8 background, double ratio) noexcept
{
    if (contrast_rgb8(colour, background) >= ratio)
        return colour;
    bool const light = vrel_ui::Colors::relative_luminance(from_rgb8(background)) >= 0.5;
    // At most 48 mixes are tried; step 24 of each pass is the extreme itself.
    for (Rgb8 const extreme : { light ? black8 : white8, light ? white8 : black8 }) {
        for (int step = 1; step <= 24; ++step) {
            Rgb8 const mixed = mix_rgb8(colour, extreme, step / 24.0);
            if (contrast_rgb8(mixed, background) >= ratio)
                return mixed;
        }
    }
    return contrast_rgb8(black8, background) >= contrast_rgb8(white8, background) ? black8 : white8;
}

MentionColours chip_colours(Rgb8 person, Rgb8 surface) noexcept
{
    Rgb8 const faint = mix_rgb8(person, surface, 0.78);
    Rgb8 chip = person;
    // Step 0 is the faint mix itself; if no step reaches 3.0, not even step 16 (the person's
    // colour), the chip stays the person's colour.
    for (int step = 0; step <= 16; ++step) {
        Rgb8 const candidate = mix_rgb8(faint, person, step / 16.0);
        if (contrast_rgb8(candidate, surface) >= 3.0) {
            chip = candidate;
            break;
        }
    }
    return { adjust_to_contrast(person, chip, 4.5), true, chip };
}

MentionColours plain_mention_colours(Rgb8 person, Rgb8 surface) noexcept
{
    return { adjust_to_contrast(person, surface, 4.5), false, {} };
}

std::vector<MentionRange> drawable_mentions(std::string_view text, std::span<Mention const> mentions)
{
    std::vector<MentionRange> out;
    for (std::size_t i = 0; i < mentions.size(); ++i) {
        Mention const& m = mentions[i];
        // Once start < size is known, comparing len against size − start rejects ranges past the
        // end without computing start + len.
        if (m.len == 0 || m.start >= text.size() || m.len > text.size() - m.start)
            continue;
        auto const start = static_cast<std::size_t>(m.start);
        auto const end = static_cast<std::size_t>(m.start + m.len);
        if (on_boundary(text, start) && on_boundary(text, end))
            out.push_back({ start, end, i });
    }
    // Stable, so of mentions with the same start the one earlier in the message's list is kept.
    std::stable_sort(out.begin(), out.end(), [](auto const& a, auto const& b) { return a.start < b.start; });
    std::size_t kept = 0, reached = 0;
    for (MentionRange const& range : out) {
        // `reached` is the end of the last kept range; a range starting before it overlaps and is
        // dropped, while one starting exactly there is kept. For example, with [0,5), [3,8) and
        // [5,9), only [3,8) is dropped.
        if (kept > 0 && range.start < reached)
            continue;
        reached = range.end;
        out[kept++] = range;
    }
    out.resize(kept);
    return out;
}

} // namespace chat
