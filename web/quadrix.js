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
  const SEQ = 0, HEAD = 1, TAIL = 2, ROWS = 3, COLUMNS = 4, RESIZES = 5;  // worker.js has the same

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

  function startWorker() {
    const shared = new SharedArrayBuffer(32 + RING);
    const control = new Int32Array(shared, 0, 8);
    const ring = new Uint8Array(shared, 32, RING);
    control[ROWS] = term.rows;
    control[COLUMNS] = term.cols;
    const worker = new Worker('worker.js');
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.output) term.write(message.output);
      else if ('end' in message) { worker.terminate(); ended(message.end); }
      else if ('diagnostic' in message) console.warn(message.diagnostic);
    };
    worker.onerror = (event) => { console.error(event.message); ended(null); };
    worker.postMessage({ shared, environment });
    const wake = () => { Atomics.add(control, SEQ, 1); Atomics.notify(control, SEQ); };
    return {
      send(bytes) {
        const head = control[HEAD];
        const room = RING - ((head - Atomics.load(control, TAIL)) | 0);
        const count = Math.min(bytes.length, room);  // keys beyond are lost, as a full buffer loses them
        for (let i = 0; i < count; i++) ring[(head + i) & (RING - 1)] = bytes[i];
        Atomics.store(control, HEAD, (head + count) | 0);
        wake();
      },
      resized(rows, columns) {
        Atomics.store(control, ROWS, rows);
        Atomics.store(control, COLUMNS, columns);
        Atomics.add(control, RESIZES, 1);
        wake();
      },
      stop() { worker.terminate(); },
    };
  }

  let loading = null;
  function loadAsyncBuild() {
    if (!loading) {
      loading = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'quadrix-async.js';
        script.onload = () => resolve(window.createQuadrix);
        script.onerror = reject;
        document.head.appendChild(script);
      });
    }
    return loading;
  }

  function startAsync() {
    const queue = [];
    let resizes = 0, seen = 0, wakeUp = null, stopped = false;
    const wake = () => { const w = wakeUp; wakeUp = null; if (w) w(); };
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
      write(bytes) { if (!stopped) term.write(bytes); },
      size() { return { rows: term.rows, columns: term.cols, resizes }; },
      diagnostic(text) { console.warn(text); },
      end(status) { stopped = true; ended(status); },
    };
    loadAsyncBuild().then((create) => create({ quadrixHost: host, print: console.log, printErr: console.warn }))
      .catch((error) => { console.error(error); ended(null); });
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
    term.reset();
    page.state = 'running';
    page.status = null;
    page.runs++;
    run = variant === 'worker' ? startWorker() : startAsync();
  }

  layout();
  term.focus();
  start();
})();
