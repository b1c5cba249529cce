/*
 * Reads and writes the frame around a chunk: magic bytes, a four-byte checksum, a type byte, a
 * LEB128 length and the contents. read_chunk works on a copy of the reader and hands its position
 * back only on success, so a failed read leaves the caller where it was. chunk_digest hashes the
 * type, length and contents; checksum_of keeps the digest's first four bytes, which write_chunk
 * puts in the frame. frame_change uses one digest both as the frame's checksum and as the change
 * hash.
 */
#include "chunk_header.h"

#include <automerge/byte_writer.h>
#include <automerge/leb128.h>

#include <algorithm>

namespace automerge {

base::Result<RawChunk, CodecError> read_chunk(ByteReader& in)
{
    // Every error below returns before `in = cursor`, so the caller's reader only moves once a
    // whole chunk has been read.
    ByteReader cursor = in;
    // A partial magic is still the start of a chunk; a wrong byte is not.
    Bytes const magic = cursor.rest().first(std::min(cursor.remaining(), chunk_magic.size()));
    if (!std::equal(magic.begin(), magic.end(), chunk_magic.begin()))
        return base::unexpected(CodecError { ErrorCode::BadMagic });
    (void)TRY(cursor.read_bytes(chunk_magic.size()));
    RawChunk chunk;
    Bytes const checksum = TRY(cursor.read_bytes(chunk.checksum.size()));
    std::copy(checksum.begin(), checksum.end(), chunk.checksum.begin());
    std::uint8_t const type = TRY(cursor.read_byte());
    // Any value above Compressed is rejected, so the cast on the next line only ever yields a
    // listed ChunkType.
    if (type > static_cast<std::uint8_t>(ChunkType::Compressed))
        return base::unexpected(CodecError { ErrorCode::UnknownChunkType, "type " + std::to_string(type) });
    chunk.type = static_cast<ChunkType>(type);
    std::uint64_t const length = TRY(decode_uleb128(cursor));
    // Checked before the cast to size_t, so a length too large for size_t cannot wrap into a short
    // read.
    if (length > cursor.remaining())
        return base::unexpected(CodecError { ErrorCode::Truncated, "chunk contents" });
    chunk.contents = TRY(cursor.read_bytes(static_cast<std::size_t>(length)));
    in = cursor;
    return chunk;
}

base::Sha256Digest chunk_digest(ChunkType type, Bytes contents)
{
    ByteWriter prefix;
    prefix.append(static_cast<std::uint8_t>(type));
    // The same LEB128 length the frame carries, so the digest covers exactly the bytes that follow
    // the checksum in write_chunk's output.
    encode_uleb128(prefix, contents.size());
    base::Sha256 hasher;
    hasher.update(prefix.bytes());
    hasher.update(contents);
    return hasher.finish();
}

std::vector<std::uint8_t> write_chunk(ChunkType type, Checksum checksum, Bytes contents)
{
    ByteWriter out;
    // An upper bound on the frame's size, so the writer allocates once.
    out.reserve(chunk_magic.size() + checksum.size() + 1 + max_leb128_size + contents.size());
    out.append(chunk_magic);
    out.append(checksum);
    out.append(static_cast<std::uint8_t>(type));
    encode_uleb128(out, contents.size());
    out.append(contents);
    return out.take();
}

std::vector<std::uint8_t> write_chunk(ChunkType type, Bytes contents)
{
    return write_chunk(type, checksum_of(chunk_digest(type, contents)), contents);
}

FramedChange frame_change(Bytes contents)
{
    base::Sha256Digest const digest = chunk_digest(ChunkType::Change, contents);
    FramedChange out { .bytes = write_chunk(ChunkType::Change, checksum_of(digest), contents) };
    // The hash is the whole digest; the frame's checksum is only its first four bytes.
    std::copy(digest.begin(), digest.end(), out.hash.bytes.begin());
    return out;
}

} // namespace automerge
