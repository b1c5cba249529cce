// sync.mjs
// One reference peer of the sync protocol, driven a line at a time over stdin; each command
// prints exactly one line, so a test can step both peers in lockstep. Bytes are lowercase hex.
//
//   new ACTOR          an empty document written as ACTOR, and a fresh sync state
//   load BYTES [ACTOR] the document in BYTES (written on as ACTOR when given), and a fresh sync state
//   edit SEED COUNT    COUNT changes of seeded random puts, deletes and text splices, at time 0
//   gen                the next sync message, or "none"
//   recv BYTES         receives a sync message; "ok"
//   heads              the sorted heads, comma-separated ("" when empty)
//   save               the whole document
//   state              the persisted sync state
//   restore BYTES      a sync state from its persisted form (a reconnect)
//   bloom COUNT        a document of COUNT changes: "HASH,HASH,... FILTER" with the filter its
//                      first sync message carries over them
// Errors print "error: message" and the session goes on.
import { createInterface } from "node:readline";
import { A } from "./lib.mjs";

const hex = (bytes) => Buffer.from(bytes).toString("hex");
const bytes = (text) => new Uint8Array(Buffer.from(text ?? "", "hex"));

// A small seeded generator (mulberry32), so a seed gives the same edits on every run.
function rng(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

let doc = A.init();
let state = A.initSyncState();

function edit(seed, count) {
    const random = rng(seed);
    const pick = (n) => Math.floor(random() * n);
    for (let i = 0; i < count; ++i) {
        doc = A.change(doc, { time: 0 }, (d) => {
            const key = "k" + pick(8);
            switch (pick(4)) {
            case 0:
                d[key] = pick(1000);
                break;
            case 1:
                delete d[key];
                break;
            default:
                if (typeof d.text !== "string") d.text = "";
                A.splice(d, ["text"], pick(d.text.length + 1), 0, "xyz".slice(pick(3)) + i);
            }
        });
    }
}

function bloom(count) {
    let d = A.init();
    for (let i = 0; i < count; ++i) d = A.change(d, (x) => { x.n = i; });
    const [, message] = A.generateSyncMessage(d, A.initSyncState());
    const decoded = A.decodeSyncMessage(message);
    const hashes = A.getAllChanges(d).map((c) => A.decodeChange(c).hash);
    return hashes.join(",") + " " + hex(decoded.have[0].bloom);
}

function run(words) {
    switch (words[0]) {
    case "new":
        doc = A.init({ actor: words[1] });
        state = A.initSyncState();
        return "ok";
    case "load":
        doc = words[2] ? A.load(bytes(words[1]), { actor: words[2] }) : A.load(bytes(words[1]));
        state = A.initSyncState();
        return "ok";
    case "edit":
        edit(Number(words[1]), Number(words[2]));
        return "ok";
    case "gen": {
        const [next, message] = A.generateSyncMessage(doc, state);
        state = next;
        return message ? hex(message) : "none";
    }
    case "recv": {
        const [nextDoc, nextState] = A.receiveSyncMessage(doc, state, bytes(words[1]));
        doc = nextDoc;
        state = nextState;
        return "ok";
    }
    case "heads":
        return [...A.getHeads(doc)].sort().join(",");
    case "save":
        return hex(A.save(doc));
    case "state":
        return hex(A.encodeSyncState(state));
    case "restore":
        state = A.decodeSyncState(bytes(words[1]));
        return "ok";
    case "bloom":
        return bloom(Number(words[1]));
    default:
        throw new Error(`unknown command ${words[0]}`);
    }
}

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
    let reply;
    try {
        reply = run(line.trim().split(/\s+/));
    } catch (e) {
        reply = `error: ${e && e.message ? e.message : String(e)}`;
    }
    process.stdout.write(reply + "\n");
}
