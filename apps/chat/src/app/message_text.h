// The short texts the conversation shows around messages: times, the day label, reply counts,
// the name of an author nobody knows, and the labels of the edit history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chat {

// The fixed "now" the day label counts from (2026-06-26 12:40:00 UTC), so that the
// demonstration content and screenshots read the same on every day they are made.
inline constexpr std::int64_t reference_now = 1782477600;

// Hours and minutes of the time of day in UTC, "HH:MM". Times before the epoch wrap into the day
// like any other ("-1" is "23:59").
[[nodiscard]] std::string time_label(std::int64_t ts);

// "Today" for the reference day or later, "Yesterday", else "<n> days ago", by whole UTC days.
[[nodiscard]] std::string day_label(std::int64_t ts, std::int64_t now = reference_now);

// "1 reply", "<n> replies".
[[nodiscard]] std::string replies_label(std::size_t count);
// "reply" or "replies" alone.
[[nodiscard]] std::string_view replies_noun(std::size_t count) noexcept;

// The name of an author who is not a known person: "Someone (" and the first four characters of
// the id after its last ":", then ")". An id that ends in ":" (or is empty) gives "Someone".
[[nodiscard]] std::string unknown_author_name(std::string_view author);

// The labels of the edit-history popover's entries: "Now · HH:MM" and "Edited · HH:MM".
[[nodiscard]] std::string history_now_label(std::int64_t ts);
[[nodiscard]] std::string history_edited_label(std::int64_t ts);

} // namespace chat
