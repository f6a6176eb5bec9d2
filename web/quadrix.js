// The page: an xterm.js terminal and the program behind it.
//
// The query is the program's environment (?NO87=ON); the fragment holds the
// page's own options, comma-separated: "fit" sizes the terminal to the
// window instead of 80 x 25 cells scaled to fill it, "reader" turns on
// xterm.js's screen reader mode, "async" and "worker" pick a build. By
// default the program runs in a Web Worker that blocks on shared memory,
// which needs cross-origin isolation; without it the page runs the ASYNCIFY
// build on its own thread.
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
    cursorBlink: false, scrollback: 50, theme: pcPalette(), fontWeightBold: 'normal',
    screenReaderMode: options.has('reader') });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  const element = document.getElementById('terminal');
  if (fitted) element.classList.add('fit');
  term.open(element);
  window.term = term;
  const page = window.quadrix = { variant, state: 'starting', runs: 0, status: null, renderer: 'dom' };

  // xterm.js's DOM renderer makes new elements for every row it draws,
  // garbage that a page thread allocating little JavaScript (the worker
  // build's) leaves uncollected for hundreds of runs; its WebGL renderer
  // draws on one canvas. Without WebGL 2, where the device pixels disagree
  // with the pixel ratio, or once the context is lost, the DOM renderer
  // draws.
  function drawWithWebgl(devicePixelsAgree) {
    if (typeof WebglAddon === 'undefined') return;
    if (!devicePixelsAgree) {
      console.warn('the DOM renderer draws: the device pixels disagree with the pixel ratio');
      return;
    }
    try {
      const webgl = new WebglAddon.WebglAddon();
      webgl.onContextLoss(() => {
        webgl.dispose();
        page.renderer = 'dom';
        layout();  // each renderer has cells of its own width
      });
      term.loadAddon(webgl);
      page.renderer = 'webgl';
      layout();
    } catch (error) {
      console.warn('the DOM renderer draws:', error.message);
    }
  }

  // Whether the browser counts the page's device pixels as its pixel ratio
  // says: not so under Chromium's device emulation, where the WebGL
  // renderer, which sizes its canvas by the count, draws at the wrong scale.
  function measureDevicePixels() {
    return new Promise((resolve) => {
      if (!window.ResizeObserver) {
        resolve(true);
        return;
      }
      const observer = new ResizeObserver(([entry]) => {
        observer.disconnect();
        const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        resolve(!box || Math.abs(box.inlineSize - entry.contentRect.width * devicePixelRatio) < 2);
      });
      try {
        observer.observe(element, { box: 'device-pixel-content-box' });
      } catch {
        observer.disconnect();
        resolve(true);
      }
    });
  }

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
      next = Math.max(4, next);  // a small window shows all 25 rows, however small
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
      if (data === '\r' || data === ' ') return;
    }
    if (run) run.send(encoder.encode(data));
  });
  term.attachCustomKeyEventHandler(browserKey);
  term.onBell(bell);
  term.onResize(() => { if (page.state === 'ended') drawLastScreen(); });
  document.addEventListener('mousedown', focusOnClick);
  touchKeys();
  for (const kind of ['keydown', 'pointerdown']) window.addEventListener(kind, wakeAudio, true);
  document.getElementById('again').addEventListener('click', () => {
    if (page.state === 'ended') start();
    term.focus();
  });

  function ended(status) {
    page.state = 'ended';
    page.status = status;
    document.body.classList.add('ended');
    // After the writes still queued: the end comes behind the last output.
    term.write('', keepLastScreen);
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
    lastScreen = null;
    page.state = 'running';
    page.status = null;
    page.runs++;
    run = variant === 'worker' ? startWorker() : startAsync();
  }

  // The PC's 16 text colours, in ECMA-48's order; bold is the bright half,
  // as the renderer sends attribute bit 3.
  function pcPalette() {
    return {
      foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000',
      black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
      blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
      brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
      brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
    };
  }

  // Keys that the browser keeps for itself, or that xterm.js sends nothing
  // for, and the clipboard's keys. Returns false for a key xterm.js is to
  // leave alone.
  function browserKey(event) {
    if (event.type !== 'keydown') return true;
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    if (!ctrl) {
      return !(event.shiftKey && event.key === 'Insert');  // the browser's paste
    }
    const key = event.key;
    if (key === 'Insert' || key === 'v' || key === 'V') return false;  // copy, paste
    if ((key === 'c' || key === 'C') && term.hasSelection()) return false;  // copy, not a break
    let bytes = null;
    if (event.code === 'Digit2' || key === '@' || key === ' ' || event.code === 'Space') bytes = '\0';
    else if (key === 'Pause' || key === 'Cancel' || event.code === 'Pause') bytes = '\x03';
    if (bytes === null) return true;
    event.preventDefault();
    term.input(bytes, true);
    return false;
  }

  // A click on the page outside the terminal still types into it.
  function focusOnClick(event) {
    if (term.element.contains(event.target) || event.target.closest('button')) return;
    event.preventDefault();
    term.focus();
  }

  // The on-screen keys of a touch screen send what xterm.js sends for the
  // keys, in the cursor keys' mode the program set. They leave the focus,
  // and so the system keyboard, where it is.
  function touchKeys() {
    if (!window.matchMedia || !matchMedia('(pointer: coarse)').matches) return;
    term.textarea.setAttribute('inputmode', 'numeric');
    const cursorKey = (final) => (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + final;
    const bytes = {
      Escape: () => '\x1b', ArrowLeft: () => cursorKey('D'), ArrowRight: () => cursorKey('C'),
      Home: () => cursorKey('H'), End: () => cursorKey('F'), Insert: () => '\x1b[2~', Delete: () => '\x1b[3~',
      Backspace: () => '\x7f', Enter: () => '\r', 'Ctrl-C': () => '\x03',
    };
    for (const button of document.querySelectorAll('#keys button')) {
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => term.input(bytes[button.dataset.key](), true));
    }
  }

  // The PC speaker's beep, or a flash of the cells where the page may make
  // no sound. A page may only start its audio on a user's gesture.
  let audio = null, quietAt = 0;
  function wakeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      if (!audio) audio = new Context();
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    } catch {
      audio = null;
    }
  }

  function bell() {
    // A burst of beeps (a long paste) is one: the speaker was busy.
    const now = performance.now();
    if (now < quietAt) return;
    quietAt = now + 100;
    if (audio && audio.state === 'running') {
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 900;
      volume.gain.value = 0.05;
      tone.connect(volume);
      volume.connect(audio.destination);
      tone.start(audio.currentTime);
      tone.stop(audio.currentTime + 0.1);
      return;
    }
    // The cells' black is the viewport's, behind them: it is given to them
    // to be inverted with the text.
    const cells = term.element.querySelector('.xterm-screen') || term.element;
    const inverted = { filter: 'invert(1)', backgroundColor: term.options.theme.background };
    cells.animate([inverted, inverted], { duration: 100 });
  }

  // The program's last screen, kept once the run has ended: xterm.js trims
  // and reflows its buffer on a resize, and the program is no longer there
  // to draw it again.
  let lastScreen = null;
  function keepLastScreen() {
    if (page.state !== 'ended') return;
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    const rows = [];
    for (let y = 0; y < term.rows; y++) {
      const line = buffer.getLine(buffer.baseY + y);
      const cells = [];
      for (let x = 0; line && x < line.length; x++) {
        line.getCell(x, cell);
        if (cell.getWidth() === 0) continue;
        cells.push([cellStyle(cell), cell.getChars() || ' ']);
      }
      while (cells.length > 0 && cells[cells.length - 1][0] === '0' && cells[cells.length - 1][1] === ' ') cells.pop();
      rows.push(cells);
    }
    lastScreen = { rows, row: buffer.cursorY, column: buffer.cursorX };
  }

  function cellStyle(cell) {
    const codes = ['0'];
    if (cell.isBold()) codes.push('1');
    if (cell.isInverse()) codes.push('7');
    const color = (value, base, bright, extended) => (value < 8 ? base + value : value < 16 ? bright + value - 8
      : extended + value);
    if (cell.isFgPalette()) codes.push(color(cell.getFgColor(), 30, 90, '38;5;'));
    if (cell.isBgPalette()) codes.push(color(cell.getBgColor(), 40, 100, '48;5;'));
    return codes.join(';');
  }

  // As the program does: all of it where it fits, else the rows that end
  // with the cursor's; the first columns.
  function drawLastScreen() {
    if (!lastScreen) return;
    const { rows, row, column } = lastScreen;
    const top = term.rows >= rows.length ? 0 : Math.min(Math.max(row - term.rows + 1, 0), rows.length - term.rows);
    let out = '\x1b[0m\x1b[H\x1b[2J\x1b[3J';
    for (let y = 0; y < term.rows && top + y < rows.length; y++) {
      const cells = rows[top + y].slice(0, term.cols);
      if (cells.length === 0) continue;
      out += `\x1b[${y + 1};1H`;
      let style = '';
      for (const [next, chars] of cells) {
        if (next !== style) out += `\x1b[${next}m`;
        style = next;
        out += chars;
      }
    }
    out += `\x1b[0m\x1b[${row - top + 1};${Math.min(column, term.cols - 1) + 1}H`;
    term.write(out);
  }

  // Opened as a file, the page can load neither its worker nor its
  // WebAssembly: say so instead of a blank terminal.
  function unserved() {
    page.state = 'unserved';
    term.write('This page must be served over http, not opened as a file:\r\n\r\n' +
      '    scripts/web serve\r\n\r\n' +
      'then open http://127.0.0.1:8080/ in the browser.\r\n');
  }

  // Making the WebGL context and its first frame take a while (a few tenths
  // of a second without a GPU, when the ASYNCIFY build's program can do
  // nothing): the 80 x 25 page waits till the program has drawn its first
  // screen (the terminal's first write) and paused, for a key as a rule. A
  // fitted page's columns come from the renderer's cells: there WebGL draws
  // from the start, so that the program starts at the size it keeps.
  const measured = measureDevicePixels();
  function begin() {
    layout();
    term.focus();
    if (location.protocol === 'file:') unserved();
    else start();
  }
  if (fitted) {
    measured.then(drawWithWebgl).then(begin);
  } else {
    let quiet = 0;
    const written = term.onWriteParsed(() => {
      clearTimeout(quiet);
      quiet = setTimeout(() => {
        written.dispose();
        measured.then(drawWithWebgl);
      }, 100);
    });
    begin();
  }
})();
