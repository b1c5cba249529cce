// The team's sync server: an automerge-repo 2.x repo that keeps every document its clients push in
// DATA_DIR and relays changes and ephemeral messages between the clients of each document.
//
//   PORT=3030 DATA_DIR=/srv/vrel node tools/sync-server/server.mjs
//
// It never offers documents on its own (a client gets what it asks for by id), and it has no
// authentication: a document's id is its only secret. One misbehaving client must not take the
// others down, so every socket has an "error" listener (without one, `ws` throws on an oversized
// frame or invalid UTF-8 and the process dies) and a failed message is logged, not fatal.
import fs from "node:fs"
import os from "node:os"
import path from "node:path"
import { Repo } from "@automerge/automerge-repo"
import { NodeWSServerAdapter } from "@automerge/automerge-repo-network-websocket"
import { NodeFSStorageAdapter } from "@automerge/automerge-repo-storage-nodefs"
import { WebSocketServer } from "ws"

const port = Number.parseInt(process.env.PORT ?? "3030", 10)
if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`sync server: PORT must be a port number, not "${process.env.PORT}"`)
    process.exit(2)
}
const dataDir = path.resolve(process.env.DATA_DIR ?? "./data")
try {
    fs.mkdirSync(dataDir, { recursive: true })
} catch (error) {
    console.error(`sync server: cannot create DATA_DIR ${dataDir}: ${error.message}`)
    process.exit(2)
}

// 100 MiB is also the ws default; said here because clients rely on it (close 1009 above it).
const wss = new WebSocketServer({ port, maxPayload: 100 * 1024 * 1024 })
wss.on("error", (error) => {
    console.error(`sync server: ${error.message}`)
    process.exit(1)
})
wss.on("connection", (socket, request) => {
    const from = `${request.socket.remoteAddress}:${request.socket.remotePort}`
    socket.on("error", (error) => {
        console.error(`sync server: dropping ${from}: ${error.message}`)
        socket.terminate()
    })
})

// A well-formed frame the repo cannot handle (say an ephemeral message whose data is not CBOR)
// fails inside a promise; that message is lost, the server and the other clients go on.
process.on("unhandledRejection", (reason) => {
    console.error(`sync server: a message failed: ${reason instanceof Error ? reason.message : reason}`)
})

const repo = new Repo({
    network: [new NodeWSServerAdapter(wss)],
    storage: new NodeFSStorageAdapter(dataDir),
    peerId: `storage-server-${os.hostname()}`,
    sharePolicy: async () => false,
})

wss.on("listening", () => console.log(`sync server listening on ${wss.address().port}`))

let stopping = false
async function stop(signal) {
    if (stopping)
        return
    stopping = true
    console.log(`sync server: ${signal}, stopping`)
    // Pending writes reach DATA_DIR before the process ends; a stuck flush does not keep it alive.
    const timer = setTimeout(() => process.exit(0), 5000)
    timer.unref()
    try {
        await repo.shutdown()
    } catch (error) {
        console.error(`sync server: shutdown: ${error.message}`)
    }
    wss.close()
    for (const client of wss.clients)
        client.terminate()
    process.exit(0)
}
process.on("SIGTERM", () => void stop("SIGTERM"))
process.on("SIGINT", () => void stop("SIGINT"))
