// open.mjs FILE
// What opening a workspace costs the reference, for bench/scale_bench.cpp: loads FILE, reads its
// heads, saves it, and prints one JSON line {"load_ms":x,"save_ms":x,"heads":n}. The process's
// peak memory is read by the caller.
import { A, readBytes, runMain, usage } from "./lib.mjs";

const args = process.argv.slice(2);
usage(args.length === 1, "open.mjs FILE");

runMain(() => {
    const bytes = readBytes(args[0]);
    let start = process.hrtime.bigint();
    const doc = A.load(bytes);
    const heads = A.getHeads(doc).length;
    const load = Number(process.hrtime.bigint() - start) / 1e6;
    start = process.hrtime.bigint();
    A.save(doc);
    const save = Number(process.hrtime.bigint() - start) / 1e6;
    process.stdout.write(JSON.stringify({ load_ms: load, save_ms: save, heads }) + "\n");
});
