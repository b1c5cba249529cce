// workspace.mjs COUNT OUT
// Writes a chat workspace of COUNT messages to OUT, as a team's year of chat looks to the engine:
// 20 channels under "messages" (channel id -> list of message maps: id, author, ts, parent,
// edited, pinned, a text object of 20-200 characters, reactions, mentions, history), written 100
// messages per change. Seeded, so a count gives the same content each run.
import { A, runMain, usage, writeBytes } from "./lib.mjs";

const args = process.argv.slice(2);
const count = Number(args[0]);
usage(args.length === 2 && Number.isInteger(count) && count >= 0, "workspace.mjs COUNT OUT");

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

const words = ("the a design review call ship it looks good to me can we move this to next week I pushed " +
    "a fix for the flaky test thanks see the doc here merged deploy tonight lunch anyone").split(" ");

runMain(() => {
    const random = rng(count + 1);
    const pick = (n) => Math.floor(random() * n);
    let doc = A.change(A.init({ actor: "0123456789abcdef0123456789abcdef" }), { time: 0 }, (d) => {
        d.seeded = true;
        d.messages = {};
        for (let c = 0; c < 20; c++) d.messages["c_" + c] = [];
    });
    const perChange = 100;
    for (let start = 0, turn = 0; start < count; start += perChange, turn++) {
        const author = "u_" + ["ana", "ben", "cho", "dev"][turn % 4];
        doc = A.change(doc, { time: 0 }, (d) => {
            for (let i = start; i < Math.min(count, start + perChange); i++) {
                let text = "";
                const length = 20 + pick(181);
                while (text.length < length) text += words[pick(words.length)] + " ";
                d.messages["c_" + pick(20)].push({
                    id: "m_" + i, author, ts: 1_700_000_000 + i, parent: "", edited: false, pinned: false,
                    text: text.slice(0, length), reactions: [], mentions: [], history: [],
                });
            }
        });
    }
    writeBytes(args[1], A.save(doc));
});
