// A fresh automerge-repo 2.x client fetching one document from a sync server, timed: share_bench
// runs it beside our own joiner.
//
//   node tools/sync-server/fetch.mjs ws://127.0.0.1:3030 automerge:… HEAD[,HEAD…]
//
// HEADs are the hex change hashes the document is expected to reach. The clock starts when a
// client repo is made (after Node has started and loaded the modules) and stops once the handle
// is ready and its document has exactly those heads. It fetches twice, each time with a new repo
// that holds nothing: "fetched in N ms" is the first, which pays for V8 compiling Automerge's
// WebAssembly and the repo's code on first use; "fetched again in N ms" is a second fresh repo in
// the same process, as a client that has been running for a while. Exits 0 after both, 1 when the
// document is unavailable or does not get there within 60 s, 2 on bad arguments.
import * as A from "@automerge/automerge"
import { Repo, isValidAutomergeUrl } from "@automerge/automerge-repo"
import { WebSocketClientAdapter } from "@automerge/automerge-repo-network-websocket"

const [server, url, headList] = process.argv.slice(2)
if (!server || !/^wss?:\/\//.test(server) || !url || !isValidAutomergeUrl(url) || !headList) {
    console.error("usage: node fetch.mjs ws://HOST:PORT automerge:ID HEAD[,HEAD…]")
    process.exit(2)
}
const expected = headList.split(",").sort().join(",")

const timeout = setTimeout(() => {
    console.error("fetch: the document did not reach the expected heads within 60 s")
    process.exit(1)
}, 60_000)

// One fresh client repo (no storage, so it starts with nothing) fetching the document; its ms.
async function fetchOnce() {
    const start = performance.now()
    const repo = new Repo({ network: [new WebSocketClientAdapter(server)] })
    let handle
    try {
        handle = await repo.find(url)
    } catch (error) {
        console.error(`fetch: ${error.message}`)
        process.exit(1)
    }
    const reached = () => A.getHeads(handle.doc()).slice().sort().join(",") === expected
    if (!reached())
        await new Promise((resolve) => {
            const check = () => {
                if (reached()) {
                    handle.off("change", check)
                    resolve()
                }
            }
            handle.on("change", check)
        })
    const elapsed = performance.now() - start
    await repo.shutdown()
    return elapsed
}

console.log(`fetched in ${(await fetchOnce()).toFixed(1)} ms`)
console.log(`fetched again in ${(await fetchOnce()).toFixed(1)} ms`)
clearTimeout(timeout)
// A closed repo may leave timers behind; the figures are out, so leave at once.
process.exit(0)
