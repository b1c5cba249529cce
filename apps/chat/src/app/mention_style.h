// How mentions look in a message body: which byte ranges of the text may be drawn as mentions,
// and the chip and text colours, worked out on 8-bit channels so that they reach their contrast.
#pragma once

#include <doc/model.h>

#include <vrel_ui/color.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// A colour as the screen shows it: three 8-bit channels.
struct Rgb8 {
    std::uint8_t r {}, g {}, b {};
    friend bool operator==(Rgb8, Rgb8) = default;
};

[[nodiscard]] Rgb8 to_rgb8(vrel_ui::Color c) noexcept;
[[nodiscard]] vrel_ui::Color from_rgb8(Rgb8 c) noexcept;
// Each channel moved from `a` towards `b` by `t` (0..1), rounded to the nearest value.
[[nodiscard]] Rgb8 mix_rgb8(Rgb8 a, Rgb8 b, double t) noexcept;
[[nodiscard]] double contrast_rgb8(Rgb8 a, Rgb8 b) noexcept;

// `colour` itself when it contrasts at least `ratio` with `background`; else the first of its
// mixes towards black (on a light background, relative luminance at least 0.5) or white, in 24
// steps of 1/24, then towards the other extreme, that does. Black or white, whichever contrasts
// more, when none does.
[[nodiscard]] Rgb8 adjust_to_contrast(Rgb8 colour, Rgb8 background, double ratio) noexcept;

struct MentionColours {
    Rgb8 text;
    // Set for a chip (a mention of the local user).
    bool chip {};
    Rgb8 chip_fill;
};

// A mention of the local user: the person's colour mixed 78 % towards the surface, moved back
// towards the person's colour in steps of 1/16 until it contrasts at least 3.0 with the surface;
// its text is the person's colour adjusted to 4.5 against that chip.
[[nodiscard]] MentionColours chip_colours(Rgb8 person, Rgb8 surface) noexcept;
// Any other mention: only the text, the person's colour adjusted to 4.5 against the surface.
[[nodiscard]] MentionColours plain_mention_colours(Rgb8 person, Rgb8 surface) noexcept;

// A mention that can be drawn: a byte range of the text on character boundaries.
struct MentionRange {
    std::size_t start {};
    std::size_t end {};
    std::size_t mention {}; // index into the message's mentions
    friend bool operator==(MentionRange const&, MentionRange const&) = default;
};

// The mentions that name a non-empty range inside the text, starting and ending on UTF-8
// character boundaries (the document is outside input: offsets may run past the text or land
// inside a character), in text order; of overlapping mentions the one that starts first wins.
// The others are drawn as the plain text they cover.
[[nodiscard]] std::vector<MentionRange> drawable_mentions(
    std::string_view text, std::span<Mention const> mentions);

} // namespace chat
