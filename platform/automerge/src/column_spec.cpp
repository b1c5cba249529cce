/*
 * Lays out a table as column metadata plus column data. write_columns drops empty columns, sorts
 * the rest by spec, deflates the large ones when allowed, writes the count and each spec and
 * length to the caller's metadata writer, and returns the data separately so the caller can place
 * all metadata before all data. read_column_metadata reads those entries back, requiring strictly
 * ascending specs, and read_column_data then slices the data in entry order, inflating within a
 * budget shared across calls. ColumnSet owns the inflated buffers its views point into; find and
 * has_id search it by spec.
 */
#include "column_spec.h"

#include "deflate.h"

#include <automerge/leb128.h>

#include <algorithm>
#include <future>
#include <string>

namespace automerge {

namespace {

std::string spec_name(std::uint32_t spec) { return "column " + std::to_string(spec); }

// Below this many bytes to deflate, a second thread costs more than it saves.
constexpr std::size_t parallel_threshold = std::size_t { 1 } << 18;

} // namespace

std::vector<std::uint8_t> write_columns(
    ByteWriter& metadata_out, std::vector<ColumnData> columns, Compression compression)
{
    // An empty column is not written at all; a reader's find gives empty bytes for a spec it does
    // not hold, so the two read the same.
    std::erase_if(columns, [](ColumnData const& c) { return c.bytes.empty(); });
    // Specs must be ascending on disk: read_column_metadata rejects any entry whose spec is not
    // above the previous one.
    std::sort(columns.begin(), columns.end(),
        [](ColumnData const& a, ColumnData const& b) { return a.spec < b.spec; });
    // Only under LargeColumns and only for columns above deflate_threshold; the flag is also what
    // marks the spec in the metadata.
    std::vector<bool> deflated(columns.size(), false);
    // A large document's save is mostly deflating its columns, and the largest (the values: all
    // the text) is a good part of that: compress it on a second thread while this one does the
    // rest.
    std::size_t largest = columns.size();
    // `largest` is the index of the biggest column to deflate, with columns.size() meaning there
    // is none; `total` is the bytes of all columns to deflate.
    std::size_t total = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        deflated[i] = compression == Compression::LargeColumns && columns[i].bytes.size() > deflate_threshold;
        if (!deflated[i])
            continue;
        total += columns[i].bytes.size();
        if (largest == columns.size() || columns[i].bytes.size() > columns[largest].bytes.size())
            largest = i;
    }
    std::future<std::vector<std::uint8_t>> in_parallel;
    // With 1 << 18 = 262144 as the threshold, deflatable columns of 300000 and 10000 bytes total
    // 310000, so the 300000-byte one is deflated on a second thread.
    if (largest < columns.size() && total > parallel_threshold) {
        // A view into columns[largest]; that vector is left alone until get() below, because the
        // loop that follows skips it, so the view stays valid while the thread reads it.
        std::span<std::uint8_t const> const bytes = columns[largest].bytes;
        in_parallel = std::async(std::launch::async, [bytes] { return deflate_raw(bytes); });
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (deflated[i] && !(in_parallel.valid() && i == largest))
            columns[i].bytes = deflate_raw(columns[i].bytes);
    }
    // get() waits for the second thread and would rethrow anything it threw.
    if (in_parallel.valid())
        columns[largest].bytes = in_parallel.get();

    ByteWriter data;
    encode_uleb128(metadata_out, columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ColumnData const& column = columns[i];
        bool const deflate = deflated[i];
        // The deflate flag is ORed into the spec, and the length written next is the size after
        // compression, which is what read_column_data slices by.
        encode_uleb128(metadata_out, column.spec | (deflate ? deflate_flag : 0));
        encode_uleb128(metadata_out, column.bytes.size());
        data.append(column.bytes);
    }
    return data.take();
}

base::Result<std::vector<ColumnEntry>, CodecError> read_column_metadata(
    ByteReader& in, Compression compression)
{
    std::uint64_t const count = TRY(decode_uleb128(in));
    // Each entry takes at least two bytes, which bounds the count before anything is reserved.
    if (count > in.remaining() / 2)
        return base::unexpected(CodecError { ErrorCode::Truncated, "column metadata" });
    std::vector<ColumnEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t const raw = TRY(decode_uleb128_u32(in));
        std::uint64_t const length = TRY(decode_uleb128(in));
        // The flag is stripped, so `entry.spec` compares equal to the plain specs that
        // ColumnSet::find is given.
        ColumnEntry const entry { raw & ~deflate_flag, (raw & deflate_flag) != 0, length };
        if (entry.deflated && compression == Compression::Never)
            return base::unexpected(CodecError { ErrorCode::UnexpectedCompression, spec_name(entry.spec) });
        // Strictly ascending: an equal spec is rejected as well as a smaller one.
        if (!entries.empty() && entries.back().spec >= entry.spec)
            return base::unexpected(
                CodecError { ErrorCode::BadColumnMetadata, spec_name(entry.spec) + " out of order" });
        entries.push_back(entry);
    }
    return entries;
}

base::Result<ColumnSet, CodecError> read_column_data(
    ByteReader& in, std::vector<ColumnEntry> const& entries, std::size_t& inflate_budget)
{
    ColumnSet set;
    set.m_columns.reserve(entries.size());
    for (ColumnEntry const& entry : entries) {
        // Checked before the cast to size_t, so a length too large for size_t cannot wrap.
        if (entry.length > in.remaining())
            return base::unexpected(CodecError { ErrorCode::ColumnOutOfBounds, spec_name(entry.spec) });
        Bytes bytes = TRY(in.read_bytes(static_cast<std::size_t>(entry.length)));
        if (entry.deflated) {
            // The remaining budget is the largest size inflate_raw may produce, and it is reduced
            // by what was produced, so one budget passed to several calls bounds their total.
            auto inflated = inflate_raw(bytes, inflate_budget);
            if (!inflated)
                return base::unexpected(CodecError { inflated.error(), spec_name(entry.spec) });
            inflate_budget -= inflated->size();
            // Each inflated buffer sits behind its own pointer, so the views already stored in
            // m_columns stay valid as m_inflated grows.
            set.m_inflated.push_back(
                std::make_unique<std::vector<std::uint8_t>>(std::move(inflated).value()));
            bytes = *set.m_inflated.back();
        }
        set.m_columns.push_back({ entry.spec, bytes });
    }
    return set;
}

Bytes ColumnSet::find(std::uint32_t spec) const noexcept
{
    auto const it
        = std::find_if(m_columns.begin(), m_columns.end(), [&](Column const& c) { return c.spec == spec; });
    // A linear search; a missing spec gives empty bytes, the same as a column that write_columns
    // dropped for being empty.
    return it == m_columns.end() ? Bytes {} : it->bytes;
}

bool ColumnSet::has_id(std::uint32_t id) const noexcept
{
    // Shifting off the spec's low four bits leaves its column id, so any column of that id
    // matches, whatever its type.
    return std::any_of(
        m_columns.begin(), m_columns.end(), [&](Column const& c) { return c.spec >> 4 == id; });
}

std::vector<std::uint32_t> ColumnSet::specs() const
{
    std::vector<std::uint32_t> specs;
    // In the order read_column_data stored them, which is ascending spec order.
    for (Column const& c : m_columns)
        specs.push_back(c.spec);
    return specs;
}

} // namespace automerge
