#include <app/message_text.h>

#include <base/utf8.h>

#include <cstdio>

namespace chat {

namespace {

constexpr std::int64_t seconds_per_day = 86400;

// Division rounding towards minus infinity, so that days before the epoch count like the others.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t const q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::string time_label(std::int64_t ts)
{
    std::int64_t const rest = ts % seconds_per_day;
    std::int64_t const of_day = rest < 0 ? rest + seconds_per_day : rest;
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", int(of_day / 3600), int(of_day % 3600 / 60));
    return out;
}

std::string day_label(std::int64_t ts, std::int64_t now)
{
    std::int64_t const days = floor_div(now, seconds_per_day) - floor_div(ts, seconds_per_day);
    if (days <= 0)
        return "Today";
    if (days == 1)
        return "Yesterday";
    return std::to_string(days) + " days ago";
}

std::string_view replies_noun(std::size_t count) noexcept { return count == 1 ? "reply" : "replies"; }

std::string replies_label(std::size_t count)
{
    return std::to_string(count) + " " + std::string(replies_noun(count));
}

std::string unknown_author_name(std::string_view author)
{
    std::size_t const colon = author.rfind(':');
    std::string_view rest = colon == std::string_view::npos ? author : author.substr(colon + 1);
    if (rest.empty())
        return "Someone";
    // Four characters, each broken byte counting as one (as the text renderer draws it), so the
    // cut never falls inside a character.
    std::size_t taken = 0;
    for (int characters = 0; characters < 4 && taken < rest.size(); ++characters) {
        auto const decoded = base::utf8::decode(rest.substr(taken));
        taken += decoded.status == base::utf8::Status::Valid ? decoded.length : 1;
    }
    return "Someone (" + base::utf8::make_valid(rest.substr(0, taken)) + ")";
}

std::string history_now_label(std::int64_t ts) { return "Now · " + time_label(ts); }

std::string history_edited_label(std::int64_t ts) { return "Edited · " + time_label(ts); }

} // namespace chat
