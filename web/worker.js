// The Web Worker that runs the program (quadrix-worker.js): its reads block
// on the shared memory the page fills with key bytes (quadrix.js has the
// same layout). Each message is a run, after the last one has ended.
'use strict';

const RING = 4096;
const SEQ = 0, HEAD = 1, TAIL = 2, ROWS = 3, COLUMNS = 4, RESIZES = 5, PAUSE = 6, QUEUED = 7;

importScripts('quadrix-worker.js');

let module = null, shared = null, memory = null;

// Zeroes MEMORY as a new one is, writing only the blocks a run wrote to, so
// that pages never touched stay unmapped.
function cleared(memory) {
  const words = new Int32Array(memory.buffer);
  const block = 16384;
  for (let start = 0; start < words.length; start += block) {
    const end = Math.min(start + block, words.length);
    for (let i = start; i < end; i++) {
      if (words[i] !== 0) {
        words.fill(0, start, end);
        break;
      }
    }
  }
  return memory;
}

self.onmessage = (event) => {
  const { environment } = event.data;
  if (event.data.module) ({ module, shared } = event.data);
  const control = new Int32Array(shared, 0, 8);
  const ring = new Uint8Array(shared, 32, RING);
  let seen = Atomics.load(control, RESIZES);

  // What the program writes goes to the page in one message each time it
  // looks for keys, pauses or ends, not in one per write; the page still
  // writes each to the terminal on its own. As text: buffers posted are
  // objects the page's thread frees only late.
  const decoder = new TextDecoder();
  let output = [];
  const flush = () => {
    if (output.length === 0) return;
    self.postMessage({ output });
    output = [];
  };

  const host = {
    environment,
    // Key bytes, or 0 when none came in time, or -1 when a resize came.
    read(capacity, timeout) {
      flush();
      const deadline = performance.now() + timeout;
      for (;;) {
        const sequence = Atomics.load(control, SEQ);
        const tail = control[TAIL];
        const waiting = (Atomics.load(control, HEAD) - tail) | 0;
        if (waiting > 0) {
          const bytes = new Uint8Array(Math.min(waiting, capacity));
          for (let i = 0; i < bytes.length; i++) bytes[i] = ring[(tail + i) & (RING - 1)];
          Atomics.store(control, TAIL, (tail + bytes.length) | 0);
          if (Atomics.load(control, QUEUED) !== 0) self.postMessage({ room: true });
          return bytes;
        }
        const resizes = Atomics.load(control, RESIZES);
        if (resizes !== seen) {
          seen = resizes;
          return -1;
        }
        // The page holds more keys than the ring did: they are on their way,
        // as the rest of a paste is in a terminal's input buffer.
        if (Atomics.load(control, QUEUED) !== 0) {
          self.postMessage({ room: true });
          Atomics.wait(control, SEQ, sequence, 50);
          continue;
        }
        if (timeout === 0) return 0;
        const left = timeout < 0 ? Infinity : deadline - performance.now();
        if (left <= 0) return 0;
        Atomics.wait(control, SEQ, sequence, left);
      }
    },
    pause(milliseconds) {
      flush();
      Atomics.wait(control, PAUSE, 0, milliseconds);
    },
    write(bytes) {
      const text = decoder.decode(bytes, { stream: true });
      if (text) output.push(text);
    },
    size() {
      const resizes = Atomics.load(control, RESIZES);
      return { rows: Atomics.load(control, ROWS), columns: Atomics.load(control, COLUMNS), resizes };
    },
    diagnostic(text) {
      flush();
      self.postMessage({ diagnostic: text });
    },
    end(status) {
      flush();
      self.postMessage({ end: status });
    },
  };

  // The module the page compiled once, instantiated for this run, in the
  // memory of the last run cleared.
  const instantiateWasm = (imports, receive) => {
    memory = imports.env.memory;
    WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
    return {};
  };
  const settings = { quadrixHost: host, instantiateWasm, print: (text) => host.diagnostic(text),
    printErr: (text) => host.diagnostic(text) };
  if (memory) settings.wasmMemory = cleared(memory);
  self.createQuadrix(settings);
};
