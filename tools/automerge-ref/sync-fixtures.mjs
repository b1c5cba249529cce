// sync-fixtures.mjs OUTDIR
// Regenerates the sync-protocol fixtures (normally platform/automerge/tests/fixtures/sync): the
// messages of a session between two reference peers, one of which starts empty, and the persisted
// state one of them keeps. Actors and times are fixed, so the bytes are the same on every run.
import { join } from "node:path";
import { A, readBytes, runMain, usage, writeBytes } from "./lib.mjs";

const args = process.argv.slice(2);
usage(args.length === 1, "sync-fixtures.mjs OUTDIR");
const [outDir] = args;

// Steps one peer then the other until both are quiet; returns each message sent, in order.
function exchange(first, second) {
    const sent = [];
    for (let round = 0; round < 10; ++round) {
        let quiet = true;
        for (const [from, to] of [[first, second], [second, first]]) {
            const [state, message] = A.generateSyncMessage(from.doc, from.state);
            from.state = state;
            if (!message) continue;
            quiet = false;
            sent.push(message);
            [to.doc, to.state] = A.receiveSyncMessage(to.doc, to.state, message);
        }
        if (quiet) break;
    }
    return sent;
}

runMain(() => {
    const a = { doc: A.init({ actor: "aa01" }), state: A.initSyncState() };
    const b = { doc: A.init({ actor: "bb02" }), state: A.initSyncState() };
    for (let i = 0; i < 5; ++i) a.doc = A.change(a.doc, { time: 1700000000 + i }, (d) => { d["k" + i] = i; });
    // b asks first with nothing; a answers with its whole document; b acknowledges.
    const first = exchange(b, a);
    writeBytes(join(outDir, "first-request.v1.msg"), first[0]);
    writeBytes(join(outDir, "whole-document.v2.msg"), first[1]);
    writeBytes(join(outDir, "ack.v2.msg"), first[2]);
    // One more change on a goes over as a change chunk to a peer known to read v2.
    a.doc = A.change(a.doc, { time: 1700000100 }, (d) => { d.late = "x"; });
    const second = exchange(a, b);
    writeBytes(join(outDir, "one-change.v2.msg"), second[0]);
    writeBytes(join(outDir, "state.bin"), A.encodeSyncState(a.state));

    // A peer that sends no flags gets a v1 message with one change chunk per change.
    let c = A.init({ actor: "aa01" });
    for (let i = 0; i < 3; ++i) c = A.change(c, { time: 1700000000 + i }, (d) => { d["k" + i] = i; });
    const legacyRequest = readBytes(join(outDir, "first-request.v1.msg")).subarray(0, 7);
    let state = A.initSyncState();
    [c, state] = A.receiveSyncMessage(c, state, legacyRequest);
    const [, answer] = A.generateSyncMessage(c, state);
    writeBytes(join(outDir, "changes-for-legacy-peer.v1.msg"), answer);
});
