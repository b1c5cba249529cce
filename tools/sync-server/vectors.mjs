// Prints the wire vectors platform/repo_sync's tests check against, as automerge-repo itself makes
// them: document ids and URLs, the verdict of its id check on malformed ids, frames of every message
// type encoded by its own CBOR helper, and frames captured on a real WebSocket connection between a
// client repo and a server repo.
//
//   node vectors.mjs > ../../platform/repo_sync/tests/fixtures/js_vectors.txt
//
// One vector a line, fields separated by single spaces, binary and free text in lowercase hex:
//   id ID HEX16                       a document id and its 16 bytes
//   url URL ID                        stringifyAutomergeUrl of those bytes
//   verdict VALID(0|1) HEXTEXT        isValidDocumentId on a (mostly malformed) id
//   frame NAME HEXCBOR                cbor.encode of the fixed message NAME (see the tests)
//   captured DIRECTION TYPE HEXCBOR   a frame seen on the socket; DIRECTION is c2s or s2c
import {
    cbor,
    generateAutomergeUrl,
    isValidDocumentId,
    parseAutomergeUrl,
    Repo,
    stringifyAutomergeUrl,
} from "@automerge/automerge-repo"
import { NodeWSServerAdapter, WebSocketClientAdapter } from "@automerge/automerge-repo-network-websocket"
import { WebSocket, WebSocketServer } from "ws"

const hex = (bytes) => Buffer.from(bytes).toString("hex")
const textHex = (text) => Buffer.from(text, "utf8").toString("hex")
const out = []

// Ids of fixed bytes, the boundaries first, then fresh random ones.
const fixed = [
    new Uint8Array(16),
    new Uint8Array(16).fill(0xff),
    Uint8Array.from({ length: 16 }, (_, i) => i),
    Uint8Array.from([0, 0, 0, 1, ...new Array(12).fill(0x80)]),
]
const ids = []
for (const bytes of fixed) {
    const url = stringifyAutomergeUrl(bytes)
    ids.push(parseAutomergeUrl(url).documentId)
}
for (let i = 0; i < 24; i++) ids.push(parseAutomergeUrl(generateAutomergeUrl()).documentId)
for (const id of ids) {
    const { binaryDocumentId } = parseAutomergeUrl(`automerge:${id}`)
    out.push(`id ${id} ${hex(binaryDocumentId)}`)
    out.push(`url ${stringifyAutomergeUrl(binaryDocumentId)} ${id}`)
}

// What automerge-repo says of altered ids: every single-character change, a dropped or an added
// character, and a few shapes that are not ids at all; two good ids among them.
const alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
const probe = ids[4]
const altered = new Set()
for (let i = 0; i < probe.length; i++) {
    const c = alphabet[(alphabet.indexOf(probe[i]) + 1) % alphabet.length]
    altered.add(probe.slice(0, i) + c + probe.slice(i + 1))
}
altered.add(probe.slice(1))
altered.add(probe.slice(0, -1))
altered.add(probe + "1")
altered.add("1" + probe)
altered.add(probe)
altered.add(ids[0])
altered.add("3760df37-a4c6-4f66-9ecd-732039a9385d") // the UUID form automerge-repo 0.x used
for (const text of ["", "0", "11111", "3yHWgQ9AVdWThxbMsH2K5PX1NnN", probe.replace(/./, "0"), probe.replace(/./, "l"),
    ` ${probe}`, `${probe} `, `${probe}\n`, probe.toLowerCase()])
    altered.add(text)
for (const text of altered) out.push(`verdict ${isValidDocumentId(text) ? 1 : 0} ${textHex(text)}`)

// One frame of each type with fixed contents, encoded as the WebSocket adapter encodes them.
const doc = ids[2]
const data = Uint8Array.from([0x42, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x02, 0x84])
const frames = {
    "join": { type: "join", senderId: "client-1", peerMetadata: { storageId: undefined, isEphemeral: false },
        supportedProtocolVersions: ["1"] },
    "join-bare": { type: "join", senderId: "client-1", supportedProtocolVersions: ["1"] },
    "join-storage": { type: "join", senderId: "client-1",
        peerMetadata: { storageId: "3760df37-a4c6-4f66-9ecd-732039a9385d", isEphemeral: true },
        supportedProtocolVersions: ["1", "2"] },
    "peer": { type: "peer", senderId: "storage-server-host", peerMetadata: { storageId: "s-1", isEphemeral: false },
        selectedProtocolVersion: "1", targetId: "client-1" },
    "sync": { type: "sync", senderId: "client-1", targetId: "storage-server-host", documentId: doc, data },
    "sync-empty": { type: "sync", senderId: "a", targetId: "b", documentId: doc, data: new Uint8Array(0) },
    "request": { type: "request", senderId: "client-1", targetId: "storage-server-host", documentId: doc, data },
    "doc-unavailable": { type: "doc-unavailable", senderId: "storage-server-host", targetId: "client-1",
        documentId: doc },
    "ephemeral": { type: "ephemeral", senderId: "client-1", targetId: "storage-server-host", count: 7,
        sessionId: "session-9", documentId: doc, data: Uint8Array.from([0xa1, 0x61, 0x74, 0xf5]) },
    "ephemeral-big-count": { type: "ephemeral", senderId: "c", targetId: "s", count: 4294967296,
        sessionId: "s", documentId: doc, data: new Uint8Array(300).fill(7) },
    "error": { type: "error", senderId: "storage-server-host", message: "unsupported protocol version",
        targetId: "client-1" },
    "sync-extra-keys": { type: "sync", senderId: "client-1", targetId: "storage-server-host", documentId: doc, data,
        extra: { nested: [1, 2, { deeper: [null, undefined, true] }] }, note: undefined, n: -5, f: 1.5 },
    "sync-undefined-extra": { type: "sync", senderId: "a", targetId: "b", documentId: doc, data, heads: undefined },
    "remote-heads-changed": { type: "remote-heads-changed", senderId: "a", targetId: "b", documentId: doc,
        newHeads: { "s-1": { heads: ["abc"], timestamp: 1700000000000 } } },
}
for (const [name, message] of Object.entries(frames)) out.push(`frame ${name} ${hex(cbor.encode(message))}`)

// A real connection: a client repo makes a document, changes it and sends presence; a second
// client asks for a document nobody has; a raw socket offers a protocol version the server lacks.
const captured = []
const wss = new WebSocketServer({ port: 0 })
wss.on("connection", (socket) => {
    socket.on("message", (bytes) => captured.push(["c2s", bytes]))
    const send = socket.send.bind(socket)
    socket.send = (bytes, ...rest) => {
        captured.push(["s2c", bytes])
        return send(bytes, ...rest)
    }
})
const server = new Repo({ network: [new NodeWSServerAdapter(wss)], peerId: "storage-server-test", sharePolicy: async () => false })
const address = `ws://127.0.0.1:${wss.address().port}`
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const client = new Repo({ network: [new WebSocketClientAdapter(address)], peerId: "client-one" })
await client.networkSubsystem.whenReady()
const handle = client.create({ channels: [] })
handle.change((d) => d.channels.push("general"))
await sleep(300)
handle.broadcast({ typing: true })
await sleep(300)

const other = new Repo({ network: [new WebSocketClientAdapter(address)], peerId: "client-two" })
await other.networkSubsystem.whenReady()
const missing = stringifyAutomergeUrl(Uint8Array.from({ length: 16 }, (_, i) => 0xa0 + i))
try {
    await other.find(missing)
} catch {
    // unavailable, as intended
}
await sleep(300)

const raw = new WebSocket(address)
raw.binaryType = "arraybuffer"
await new Promise((resolve) => raw.on("open", resolve))
raw.send(cbor.encode({ type: "join", senderId: "client-three", supportedProtocolVersions: ["99"] }))
await sleep(300)

for (const [direction, bytes] of captured) {
    const message = cbor.decode(new Uint8Array(bytes))
    out.push(`captured ${direction} ${message.type} ${hex(bytes)}`)
}
console.log(out.join("\n"))
raw.close()
client.shutdown()
other.shutdown()
server.shutdown()
wss.close()
process.exit(0)
