// The page: an xterm.js terminal and the program behind it.
//
// The query is the program's environment (?NO87=ON); the fragment holds the
// page's own options, comma-separated: "fit" sizes the terminal to the
// window instead of 80 x 25 cells scaled to fill it, "async" and "worker"
// pick a build. By default the program runs in a Web Worker that blocks on
// shared memory, which needs cross-origin isolation; without it the page
// runs the ASYNCIFY build on its own thread.
'use strict';

(function () {
  const RING = 4096;  // bytes of keys not yet read; a power of two
  const SEQ = 0, HEAD = 1, TAIL = 2, ROWS = 3, COLUMNS = 4, RESIZES = 5, QUEUED = 7;  // worker.js has the same

  const options = new Set(location.hash.slice(1).split(',').filter(Boolean));
  const environment = Array.from(new URLSearchParams(location.search), ([name, value]) => name + '=' + value + '\0')
    .join('');
  const isolated = self.crossOriginIsolated === true;
  const variant = options.has('async') || !isolated ? 'async' : 'worker';
  const fitted = options.has('fit');

  // A few lines of scrollback: without any, xterm.js resized under load may
  // leave its view a line above the screen the program draws on.
  const term = new Terminal({ cols: 80, rows: 25, fontSize: 16, fontFamily: 'DejaVu Sans Mono, monospace',
    cursorBlink: false, scrollback: 50 });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  const element = document.getElementById('terminal');
  if (fitted) element.classList.add('fit');
  term.open(element);
  window.term = term;
  const page = window.quadrix = { variant, state: 'starting', runs: 0, status: null };

  // 80 x 25 cells as large as the window holds them, or as many cells as it
  // holds at the font's size.
  function layout() {
    if (fitted) {
      fit.fit();
      return;
    }
    for (let i = 0; i < 4; i++) {
      const proposed = fit.proposeDimensions();
      if (!proposed || !isFinite(proposed.cols) || !isFinite(proposed.rows)) return;
      const size = term.options.fontSize;
      let next = Math.floor(size * Math.min(proposed.cols / 80, proposed.rows / 25));
      if (next > size && i > 0) next = size;  // no growing once it has shrunk to fit
      next = Math.max(6, next);
      if (next === size) break;
      term.options.fontSize = next;
    }
  }

  let run = null;
  term.onResize(({ cols, rows }) => { if (run) run.resized(rows, cols); });
  let pending = 0;
  window.addEventListener('resize', () => {
    cancelAnimationFrame(pending);
    pending = requestAnimationFrame(layout);
  });

  const encoder = new TextEncoder();
  term.onData((data) => {
    if (page.state === 'ended') {
      start();
      return;
    }
    if (run) run.send(encoder.encode(data));
  });
  document.getElementById('again').addEventListener('click', () => {
    if (page.state === 'ended') start();
    term.focus();
  });

  function ended(status) {
    page.state = 'ended';
    page.status = status;
    document.body.classList.add('ended');
  }

  // The worker build's wasm, compiled once: each run's worker gets the
  // module. A run that ended leaves its worker for the next one.
  let workerModule = null, idleWorker = null;
  function compiledWorkerModule() {
    if (!workerModule) workerModule = compile('quadrix-worker.wasm');
    return workerModule;
  }

  function startWorker() {
    // A worker left by the last run comes with its shared memory; the keys
    // that run did not read are dropped.
    const idle = idleWorker;
    idleWorker = null;
    const shared = idle ? idle.shared : new SharedArrayBuffer(32 + RING);
    const control = new Int32Array(shared, 0, 8);
    Atomics.store(control, TAIL, Atomics.load(control, HEAD));
    Atomics.store(control, QUEUED, 0);
    control[ROWS] = term.rows;
    control[COLUMNS] = term.cols;
    const keys = keyRing(control, new Uint8Array(shared, 32, RING));
    const output = firstOutput();
    let worker = null, stopped = false;
    const stop = () => {
      stopped = true;
      if (worker) worker.terminate();
      worker = null;
    };
    compiledWorkerModule().then((module) => {
      if (stopped) {
        if (idle) idle.worker.terminate();
        return;
      }
      // A worker gets the module and the memory once: each posted is a new one there.
      worker = idle ? idle.worker : new Worker('worker.js');
      worker.onmessage = (event) => {
        const message = event.data;
        if (message.room) keys.pump();
        else if (message.output) message.output.forEach(output);
        else if ('end' in message) {
          // The worker is free again: the next run's, unless this one is stopped.
          stopped = true;
          worker.onmessage = worker.onerror = null;
          idleWorker = { worker, shared };
          worker = null;
          ended(message.end);
        } else if ('diagnostic' in message) console.warn(message.diagnostic);
      };
      worker.onerror = (event) => { console.error(event.message); stop(); ended(null); };
      worker.postMessage(idle ? { environment } : { module, shared, environment });
    }).catch((error) => { console.error(error); ended(null); });
    return {
      send: keys.send,
      resized(rows, columns) {
        Atomics.store(control, ROWS, rows);
        Atomics.store(control, COLUMNS, columns);
        Atomics.add(control, RESIZES, 1);
        keys.wake();
      },
      stop,
    };
  }

  // The keys for the worker: a ring in shared memory, and behind it, in
  // order, what the ring has no room for, fed in as the worker reads (it
  // says so while QUEUED is set). No key is dropped, however long the paste.
  function keyRing(control, ring) {
    const backlog = [];
    const wake = () => { Atomics.add(control, SEQ, 1); Atomics.notify(control, SEQ); };
    function pump() {
      while (backlog.length > 0) {
        const head = control[HEAD];
        const room = RING - ((head - Atomics.load(control, TAIL)) | 0);
        if (room === 0) break;
        const bytes = backlog[0];
        const count = Math.min(bytes.length, room);
        const at = head & (RING - 1), first = Math.min(count, RING - at);
        ring.set(bytes.subarray(0, first), at);
        ring.set(bytes.subarray(first, count), 0);
        Atomics.store(control, HEAD, (head + count) | 0);
        if (count === bytes.length) backlog.shift();
        else backlog[0] = bytes.subarray(count);
      }
      Atomics.store(control, QUEUED, backlog.length > 0 ? 1 : 0);
      wake();
    }
    return {
      send(bytes) {
        backlog.push(bytes);
        pump();
      },
      pump,
      wake,
    };
  }

  // The ASYNCIFY build's glue and its wasm, each loaded and compiled once.
  let loading = null;
  function loadAsyncBuild() {
    if (!loading) {
      const glue = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'quadrix-async.js';
        script.onload = () => resolve(window.createQuadrix);
        script.onerror = reject;
        document.head.appendChild(script);
      });
      loading = Promise.all([glue, compile('quadrix-async.wasm')]);
      loading.catch(() => { loading = null; });
    }
    return loading;
  }

  function compile(file) {
    const fetched = fetch(file, { credentials: 'same-origin' });
    const compiled = WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(fetched).catch(() => fetch(file).then(compileBytes))
      : fetched.then(compileBytes);
    return compiled;
  }

  function compileBytes(response) {
    if (!response.ok) throw new Error(`${response.url}: ${response.status}`);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  }

  // Instantiates the module compiled once, for the glue of one run.
  function instantiateWith(module) {
    return (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    };
  }

  // The terminal's writer for a new run: the last run's screen stays until
  // the new one draws, its first writes (modes, clearing) held till then.
  function firstOutput() {
    let held = [];
    return (bytes) => {
      if (!held) {
        term.write(bytes);
        return;
      }
      held.push(bytes);
      if (!shows(bytes)) return;
      const all = typeof bytes === 'string' ? held.join('') : concat(held);
      held = null;
      term.reset();
      term.write(all);
    };
  }

  // Whether bytes (or text) for the terminal draw anything: a character
  // other than a blank, outside the escape sequences.
  function shows(bytes) {
    const text = typeof bytes === 'string';
    const at = (i) => (text ? bytes.charCodeAt(i) : bytes[i]);
    for (let i = 0; i < bytes.length; i++) {
      const byte = at(i);
      if (byte === 0x1b) {
        i++;
        if (at(i) === 0x5b) {  // CSI: parameters up to a final byte
          while (i + 1 < bytes.length && !(at(i + 1) >= 0x40 && at(i + 1) <= 0x7e)) i++;
          i++;
        } else if (at(i) === 0x5d) {  // OSC: up to BEL or ST
          while (i + 1 < bytes.length && at(i + 1) !== 0x07 && at(i + 1) !== 0x1b) i++;
        }
      } else if (byte > 0x20 && byte !== 0x7f) {
        return true;
      }
    }
    return false;
  }

  function startAsync() {
    const queue = [];
    let resizes = 0, seen = 0, wakeUp = null, stopped = false;
    const wake = () => { const w = wakeUp; wakeUp = null; if (w) w(); };
    const output = firstOutput();
    const host = {
      environment,
      read(capacity, timeout) {
        return new Promise((resolve) => {
          let timer = 0;
          const attempt = () => {
            if (queue.length > 0) {
              const all = queue.length === 1 ? queue[0] : concat(queue.splice(0));
              const bytes = all.subarray(0, capacity);
              queue.length = 0;
              if (all.length > capacity) queue.push(all.subarray(capacity));
              clearTimeout(timer);
              resolve(bytes);
            } else if (resizes !== seen) {
              seen = resizes;
              clearTimeout(timer);
              resolve(-1);
            } else if (timeout === 0) {
              resolve(0);
            } else {
              wakeUp = attempt;
            }
          };
          if (timeout > 0) timer = setTimeout(() => { if (wakeUp === attempt) { wakeUp = null; resolve(0); } }, timeout);
          attempt();
        });
      },
      write(bytes) { if (!stopped) output(bytes); },
      size() { return { rows: term.rows, columns: term.cols, resizes }; },
      diagnostic(text) { console.warn(text); },
      end(status) { stopped = true; ended(status); },
    };
    loadAsyncBuild().then(([create, module]) => {
      if (!stopped) create({ quadrixHost: host, instantiateWasm: instantiateWith(module), print: console.log, printErr: console.warn });
    }).catch((error) => { console.error(error); ended(null); });
    return {
      send(bytes) { queue.push(bytes); wake(); },
      resized() { resizes++; wake(); },
      stop() { stopped = true; },
    };
  }

  function concat(parts) {
    const all = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    let at = 0;
    for (const part of parts) { all.set(part, at); at += part.length; }
    return all;
  }

  function start() {
    if (run) run.stop();
    document.body.classList.remove('ended');
    page.state = 'running';
    page.status = null;
    page.runs++;
    run = variant === 'worker' ? startWorker() : startAsync();
  }

  layout();
  term.focus();
  start();
})();
