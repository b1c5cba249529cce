// Reads a workspace from a sync server as any other automerge-repo client would, and prints what
// it got as one line of JSON: the document's heads (lowercase hex, sorted) and, per channel, the
// texts of its messages in the document's order.
//
//   node tools/sync-server/read.mjs ws://127.0.0.1:3030 automerge:…
//
// Exit status 2 for bad arguments, 1 when the server has no such document, cannot be reached or
// does not answer within TIMEOUT_MS (default 10000); the reason goes to stderr.
import * as Automerge from "@automerge/automerge"
import { isValidAutomergeUrl, Repo } from "@automerge/automerge-repo"
import { WebSocketClientAdapter } from "@automerge/automerge-repo-network-websocket"

const [server, url] = process.argv.slice(2)
if (process.argv.length !== 4 || !/^wss?:\/\/./.test(server) || !isValidAutomergeUrl(url)) {
    console.error("usage: node read.mjs ws://HOST:PORT automerge:DOCUMENT")
    process.exit(2)
}
const timeout = Number(process.env.TIMEOUT_MS ?? "10000")
if (!Number.isInteger(timeout) || timeout <= 0) {
    console.error(`read.mjs: TIMEOUT_MS must be a number of milliseconds, not "${process.env.TIMEOUT_MS}"`)
    process.exit(2)
}

function fail(reason) {
    console.error(`read.mjs: ${reason}`)
    process.exit(1)
}

// A scalar string comes back as an object of its own; text as a plain string.
function text(value) {
    if (typeof value === "string")
        return value
    return value == null ? "" : String(value)
}

setTimeout(() => fail(`no answer from ${server} within ${timeout} ms`), timeout)

// Asked only once the server has answered the join: the repo says "unavailable" at once for a
// document no connected peer has, which would hide an unreachable server.
const adapter = new WebSocketClientAdapter(server, 500)
const connected = new Promise((resolve) => adapter.once("peer-candidate", resolve))
const repo = new Repo({ network: [adapter] })
await connected
let handle
try {
    handle = await repo.find(url)
} catch (error) {
    fail(`${url}: ${error.message}`)
}
const doc = handle.doc()
const messages = {}
for (const [channel, list] of Object.entries(doc.messages ?? {})) {
    if (Array.isArray(list))
        messages[channel] = list.map((message) => text(message?.text))
}
console.log(JSON.stringify({ heads: Automerge.getHeads(doc).slice().sort(), messages }))
process.exit(0)
