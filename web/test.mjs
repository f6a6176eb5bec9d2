// The page as a user sees it, in headless Chromium, for both builds:
//   node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README [WORDS]
// (with WORDS, only the checks whose names hold them)
// The Web Worker build is served with cross-origin isolation, the ASYNCIFY
// build without it (under /plain/), as a plain static host would serve it.
// Each check starts from a fresh page, in a browser context of its own;
// screenshots go to SCREENSHOT_FOLDER. The checks that the renderer bears on
// run twice: with WebGL, where xterm.js's WebGL renderer draws, and in a
// browser without it, where its DOM renderer does.
// Prints one line per check and "N passed, N failed"; exits 1 on a failure.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { KnownDevices } from 'puppeteer-core';

import { launch } from './chromium.mjs';

const [pageFolder, shotRoot, readme, only] = process.argv.slice(2);
if (!readme) {
  console.error('usage: node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README');
  process.exit(2);
}
let shotFolder = shotRoot;  // the DOM renderer's in a folder of its own

const banner = ['', 'Ce programme détermine les dates des équinoxes et des soltices', "Réalisé par l'équipe quadrix", ''];
const prompt = "Entrez l'année désirée ?";  // trailing blank trimmed
// The report of 1998, rows 1 to 19, as README's "What you see" shows it.
const report1998 = (() => {
  const text = fs.readFileSync(readme, 'utf8');
  const start = text.indexOf('```\n', text.indexOf('After `1998` and Enter the screen reads')) + 4;
  return text.slice(start, text.indexOf('```', start)).replace(/\n$/, '').split('\n').map((row) => row.trimEnd());
})();
if (report1998.length !== 19) throw new Error(`README's report has ${report1998.length} rows, not 19`);

const timeout = 15000;  // generous: a slow machine is no failure
// A page whose thread never yields answers nothing: its check fails after
// this long rather than holding up the run.
const checkLimit = 120000;
const here = path.dirname(fileURLToPath(import.meta.url));

function startServer(folder = pageFolder) {
  const server = spawn(process.execPath, [path.join(here, 'serve.mjs'), folder, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    server.stdout.once('data', (data) => resolve({ server, url: data.toString().trim().split('\n')[0] }));
  });
}

// A server of the check's own, on FOLDER: its origin has no service worker
// yet, and stopping it takes the network away. The address of the page of
// VARIANT's build.
async function ownServer(folder, variant) {
  const { server, url } = await startServer(folder);
  return { url: variant === 'async' ? url + 'plain/' : url, stop: () => server.kill() };
}

// Waits until the page is controlled by its service worker, its files kept.
async function offlineReady(page) {
  await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the service worker in control');
}

// The rows of the terminal, 1-based, without trailing blanks.
async function rows(page, first, count) {
  return page.evaluate((first, count) => {
    const buffer = window.term.buffer.active;
    const out = [];
    for (let row = first; row < first + count; row++) {
      const line = buffer.getLine(buffer.viewportY + row - 1);
      out.push(line ? line.translateToString(true).trimEnd() : '');
    }
    return out;
  }, first, count);
}

async function cursor(page) {
  return page.evaluate(() => ({ row: window.term.buffer.active.cursorY + 1, column: window.term.buffer.active.cursorX + 1 }));
}

async function screenDump(page) {
  const [count, base, viewport] = await page.evaluate(() => {
    const buffer = window.term.buffer.active;
    return [window.term.rows, buffer.baseY, buffer.viewportY];
  });
  const shown = (await rows(page, 1, count)).map((row, i) => `${i + 1}: ${row}`).join('\n');
  return `(the screen's first line ${base}, the view's ${viewport})\n${shown}`;
}

// Waits until the rows from FIRST on read EXPECTED; throws with the screen.
async function expectRows(page, first, expected, what) {
  const deadline = Date.now() + timeout;
  let shown;
  for (;;) {
    shown = await rows(page, first, expected.length);
    if (JSON.stringify(shown) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`${what}: rows ${first}..${first + expected.length - 1} are\n${JSON.stringify(shown)}\n` +
    `not\n${JSON.stringify(expected)}\nscreen:\n${await screenDump(page)}`);
}

async function waitFor(page, condition, what, ...args) {
  try {
    await page.waitForFunction(condition, { timeout, polling: 20 }, ...args);
  } catch {
    throw new Error(`${what}: not so within ${timeout} ms; screen:\n${await screenDump(page)}`);
  }
}

function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: ${JSON.stringify(actual)}, not ${JSON.stringify(expected)}`);
  }
}

const firstScreen = [...banner, prompt];
const outOfRange = 'ENTREZ UNE ANNÉE ENTRE 1000 ET 3000';

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The page's address with another query or fragment.
function addressWith(page, suffix) {
  return page.url().replace(/[?#].*$/, '') + suffix;
}

// The window's rows (all but the last) after REFUSALS refused years: the
// text from the banner on, its last rows once it has scrolled.
function windowRows(refusals, height) {
  const lines = [...banner];
  for (let i = 0; i < refusals; i++) lines.push(prompt + ' 500', outOfRange);
  lines.push(prompt);
  const shown = lines.slice(-(height - 1));
  while (shown.length < height - 1) shown.push('');
  return shown;
}

// Ctrl-T's last row: each key's number opening a field of 8 columns, as
// many as the width holds.
function keyNumbers(columns) {
  let row = '';
  for (let key = 1; key <= 10 && (key - 1) * 8 + String(key).length <= columns; key++) {
    row = row.padEnd((key - 1) * 8) + key;
  }
  return row;
}

async function pressControl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// A paste as the user's clipboard gives it to the terminal.
async function paste(page, text) {
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    window.term.textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

// From the next page on, window.screens holds the screen as it was after
// each write to the terminal: what flashes by between two frames too.
async function recordScreens(page) {
  await page.evaluateOnNewDocument(() => {
    let term = null;
    window.screens = [];
    Object.defineProperty(window, 'term', {
      configurable: true,
      get: () => term,
      set(value) {
        term = value;
        const write = term.write.bind(term);
        term.write = (data, callback) => write(data, () => {
          const buffer = term.buffer.active;
          const shown = [];
          for (let row = 0; row < term.rows; row++) {
            shown.push(buffer.getLine(buffer.viewportY + row).translateToString(true).trimEnd());
          }
          window.screens.push(shown);
          if (callback) callback();
        });
      },
    });
  });
}

async function atPrompt(page) {
  await expectRows(page, 1, firstScreen, 'the first screen');
  await waitFor(page, () => window.term.buffer.active.cursorX === 25, 'the cursor after the prompt');
}

// A lone Esc is the Esc key once its wait has passed with nothing after it:
// the query's ESCDELAY, or 100 ms when it has none or one out of range.
const loneEscapeCases = [
  ['', 'the wait of 100 ms'],
  ['?ESCDELAY=0', 'ESCDELAY=0, no wait'],
  ['?ESCDELAY=60001', 'ESCDELAY beyond 60 s, the wait of 100 ms'],
];

// The query's NO87 value, leading blanks skipped, is written before the
// screen is first cleared; row 1 of the first screen that shows anything.
const no87Cases = [
  ['?NO87=ON', 'ON'],
  ['?ESCDELAY=50&NO87=++on+87', 'on 87'],
  ['?NO87=', ''],
  ['?no87=ON', ''],
];

// Fitted pages of more columns than rows and of more rows than columns, each
// with a smaller window: [what, window, smaller window, taller than wide].
const fittedPages = [
  ['a wide page', { width: 1000, height: 640 }, { width: 700, height: 330 }, false],
  ['a tall page', { width: 640, height: 1400 }, { width: 640, height: 700 }, true],
];

// Types 1998 and Enter at the first prompt; waits for the report.
async function runTo1998Report(page) {
  await atPrompt(page);
  await page.keyboard.type('1998');
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
  await expectRows(page, 1, report1998, 'the report');
}

// A key after the end starts a new run and is its first key; Enter and
// Space only start it: [what, the key, the entry after the prompt].
const restartCases = [
  ['1583 typed is the new run\'s 1583', (page) => page.keyboard.type('1583'), ' 1583'],
  ['Enter only starts the new run', (page) => page.keyboard.press('Enter'), ''],
  ['Space only starts the new run', (page) => page.keyboard.press('Space'), ''],
  ['a paste is the new run\'s keys', (page) => paste(page, '2024'), ' 2024'],
];

const resizeAfterEndCases = [['', 'the 80 x 25 page'], ['#fit', 'the fitted page']];

// The PC's attributes as the renderer sends them, and the colours they show
// in: [attribute, SGR, foreground, background].
const paletteCases = [
  [0x07, '0', 'aaaaaa', '000000'],
  [0x00, '0;30;40', '000000', '000000'],
  [0x01, '0;34;40', '0000aa', '000000'],
  [0x02, '0;32;40', '00aa00', '000000'],
  [0x03, '0;36;40', '00aaaa', '000000'],
  [0x04, '0;31;40', 'aa0000', '000000'],
  [0x05, '0;35;40', 'aa00aa', '000000'],
  [0x06, '0;33;40', 'aa5500', '000000'],
  [0x08, '0;1;30;40', '555555', '000000'],
  [0x09, '0;1;34;40', '5555ff', '000000'],
  [0x0A, '0;1;32;40', '55ff55', '000000'],
  [0x0B, '0;1;36;40', '55ffff', '000000'],
  [0x0C, '0;1;31;40', 'ff5555', '000000'],
  [0x0D, '0;1;35;40', 'ff55ff', '000000'],
  [0x0E, '0;1;33;40', 'ffff55', '000000'],
  [0x0F, '0;1;37;40', 'ffffff', '000000'],
  [0x70, '0;30;47', '000000', 'aaaaaa'],
  [0x1E, '0;1;33;44', 'ffff55', '0000aa'],
];

// A screenshot of the cells' rows FIRST..LAST (1-based), handed as an
// ImageData to READ in the page, with ARG, the number of columns and
// hexAt(pixels, x, y), a pixel's colour in hexadecimal.
async function drawnCells(page, first, last, read, arg) {
  const box = await page.evaluate((first, last) => {
    const screen = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
    const height = screen.height / window.term.rows;
    return { x: screen.left, y: screen.top + (first - 1) * height, width: screen.width, height: (last - first + 1) * height };
  }, first, last);
  const shot = await page.screenshot({ clip: box, encoding: 'base64', captureBeyondViewport: false });
  return page.evaluate(async (shot, read, arg) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + shot;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    // The colour at a pixel, in hexadecimal.
    const hexAt = ({ data, width }, x, y) => {
      const i = (Math.floor(y) * width + Math.floor(x)) * 4;
      return [data[i], data[i + 1], data[i + 2]].map((n) => n.toString(16).padStart(2, '0')).join('');
    };
    return new Function('pixels', 'arg', 'columns', 'hexAt', `return (${read})(pixels, arg, columns, hexAt);`)(
      context.getImageData(0, 0, image.width, image.height), arg, window.term.cols, hexAt);
  }, shot, read.toString(), arg);
}

// The colours the browser shows at a row, as hexadecimal [text,
// background]: the background at the middle of the row's first cell (a
// blank); the text at the middle of the cell of COLUMN, 1-based (a full
// block), or with none, the row's commonest colour other than the
// background, the inside of its letters.
async function cellColours(page, row, column = 0) {
  return drawnCells(page, row, row, (pixels, column, columns, hexAt) => {
    const cell = pixels.width / columns;
    const background = hexAt(pixels, cell / 2, pixels.height / 2);
    if (column > 0) return [hexAt(pixels, (column - 0.5) * cell, pixels.height / 2), background];
    const counts = new Map();
    for (let y = 0; y < pixels.height; y++) {
      for (let x = 0; x < pixels.width; x++) {
        const colour = hexAt(pixels, x, y);
        if (colour !== background) counts.set(colour, (counts.get(colour) || 0) + 1);
      }
    }
    const [text] = [...counts].sort((a, b) => b[1] - a[1])[0] || [background];
    return [text, background];
  }, column);
}

// Which of the screen's rows show anything but black, as drawn, apart
// from the Run again button over them; and which should: those with text,
// and the cursor's.
async function inkedRows(page) {
  const [rows, button] = await page.evaluate(() => {
    const screen = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
    const again = document.getElementById('again').getBoundingClientRect();
    const scale = devicePixelRatio;
    return [window.term.rows, again.width === 0 ? null : { left: (again.left - screen.left) * scale,
      right: (again.right - screen.left) * scale, top: (again.top - screen.top) * scale,
      bottom: (again.bottom - screen.top) * scale }];
  });
  const drawn = await drawnCells(page, 1, rows, (pixels, [rows, button]) => {
    const height = pixels.height / rows;
    const covered = (x, y) => button && x >= button.left - 2 && x <= button.right + 2 && y >= button.top - 2 &&
      y <= button.bottom + 2;
    const inked = [];
    for (let row = 0; row < rows; row++) {
      let ink = false;
      // Not the rows' edges, which a neighbour's antialiasing may touch.
      for (let y = Math.ceil(row * height + 1); !ink && y < (row + 1) * height - 1; y++) {
        for (let x = 0; !ink && x < pixels.width; x++) {
          const i = (y * pixels.width + x) * 4;
          ink = pixels.data[i] + pixels.data[i + 1] + pixels.data[i + 2] > 48 && !covered(x, y);
        }
      }
      inked.push(ink);
    }
    return inked;
  }, [rows, button]);
  const expected = await page.evaluate(() => {
    const buffer = window.term.buffer.active;
    return Array.from({ length: window.term.rows }, (_, row) =>
      buffer.getLine(buffer.viewportY + row).translateToString(true).trim() !== '' || row === buffer.cursorY);
  });
  return { drawn, expected };
}

// Waits until the page draws with WebGL, which it takes up once the first
// screen has settled.
async function webglDrawing(page) {
  await waitFor(page, () => window.quadrix.renderer === 'webgl', 'the WebGL renderer');
}

// Waits until the rows drawn with text are those that hold it.
async function expectInked(page, what) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const { drawn, expected } = await inkedRows(page);
    if (JSON.stringify(drawn) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) {
      const rows = (marks) => marks.map((ink) => (ink ? '#' : '.')).join('');
      throw new Error(`${what}: the rows drawn with text are ${rows(drawn)}, not ${rows(expected)}`);
    }
    await sleep(100);
  }
}

// From the next page on: an AudioContext that records its tones, in the
// state given (or none at all), and the cells' flashes.
async function recordBells(page, audioState) {
  await page.evaluateOnNewDocument((audioState) => {
    window.tones = [];
    window.flashes = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (keyframes, timing) {
      window.flashes.push({ element: this.className, keyframes, timing });
      const animation = animate.call(this, keyframes, timing);
      if (window.holdFlash) animation.pause();
      return animation;
    };
    if (audioState === null) {
      delete window.AudioContext;
      delete window.webkitAudioContext;
      return;
    }
    window.AudioContext = class {
      constructor() { this.state = audioState; this.currentTime = 1; this.destination = {}; }
      resume() { return Promise.resolve(); }
      createGain() { return { gain: { value: 1 }, connect() {} }; }
      createOscillator() {
        const tone = { type: 'sine', frequency: { value: 440 }, connect() {} };
        tone.start = (at) => { tone.startAt = at; };
        tone.stop = (at) => { window.tones.push({ type: tone.type, frequency: tone.frequency.value, length: at - tone.startAt }); };
        return tone;
      }
    };
  }, audioState);
}

// The bell with the page's sound running, suspended (no gesture allowed
// it), and absent: [what, AudioContext state, tones, flashes].
const bellCases = [
  ['a square wave of 900 Hz for 0.1 s', 'running', [{ type: 'square', frequency: 900, length: 0.1 }], 0],
  ['a flash of the cells when the sound is suspended', 'suspended', [], 1],
  ['a flash of the cells without Web Audio', null, [], 1],
];

// Keys the browser keeps or xterm.js leaves out: [what, modifiers, key,
// what the line then shows, whether it beeps].
const swallowedKeyCases = [
  ['Ctrl+2 is 00h, refused with a beep', ['Control'], 'Digit2', ' 19', true],
  ['Ctrl+Space is 00h, refused with a beep', ['Control'], 'Space', ' 19', true],
  ['Ctrl+Shift+2 (Ctrl-@) is 00h, refused with a beep', ['Control', 'Shift'], 'Digit2', ' 19', true],
  ['Ctrl+Pause is the break key', ['Control'], 'Pause', ' 19*Break*', false],
];

async function pressWith(page, modifiers, key) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}

// The rows that xterm.js's screen reader mode offers, 1-based.
async function readerRows(page, first, count) {
  return page.evaluate((first, count) => [...document.querySelectorAll('.xterm-accessibility-tree > div')]
    .slice(first - 1, first - 1 + count).map((row) => row.textContent.trimEnd()), first, count);
}

// Selects a run of cells as a user does, with the mouse: from column FROM
// to column TO of ROW, 1-based.
async function dragSelect(page, row, from, to) {
  const box = await page.evaluate(() => {
    const rect = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width / window.term.cols, height: rect.height / window.term.rows };
  });
  const y = box.top + (row - 0.5) * box.height;
  await page.mouse.move(box.left + (from - 1 + 0.2) * box.width, y);
  await page.mouse.down();
  await page.mouse.move(box.left + (to - 0.2) * box.width, y, { steps: 5 });
  await page.mouse.up();
}

async function clipboardText(page) {
  return page.evaluate(() => navigator.clipboard.readText());
}

// Taps the on-screen key named NAME.
async function tapKey(page, name) {
  const key = await page.$(`#keys button[data-key="${name}"]`);
  if (!key) throw new Error(`no on-screen key ${name}`);
  await key.tap();
}

// Pastes far beyond what the page's ring of keys holds, and the screen the
// terminal build shows for the same bytes in an 80 x 25 pty: nothing is
// lost. The line takes a paste by batches of 16 characters, a batch that
// does not fit beeps whole, so what shows tells where the batches fell.
const x = (count) => 'x'.repeat(count);
const pastes = [
  ['100,000 x, Enter and 1998', x(100000) + '\r1998',
    [prompt + ' ' + x(55), x(80), x(80), x(25), '', 'Redo from start', prompt + ' 1998'], { row: 11, column: 30 }],
  ['99,999 x, Enter and 1998', x(99999) + '\r1998',
    [prompt + ' ' + x(55), x(80), x(80), x(40), '', 'Redo from start', prompt + ' 1998'], { row: 11, column: 30 }],
  ['5,000 x and Enter', x(5000) + '\r',
    [prompt + ' ' + x(55), x(80), x(80), x(33), '', 'Redo from start', prompt], { row: 11, column: 26 }],
  ['4,092 blanks, 1998 and Enter', ' '.repeat(4092) + '1998\r',
    [prompt, '', '', '', outOfRange, prompt], { row: 10, column: 26 }],
];

// The checks that the renderer bears on, run again where the DOM renderer
// draws.
const rendererChecks = ['the first screen', 'a run leaves nothing behind', 'an edited entry', 'the report survives any resize',
  'a resize repaints', 'a wide page', 'a tall page', 'the report in the PC', 'the bell: a flash', '#reader', 'copy and paste',
  'a touch screen'];

const checks = [
  ['the first screen, the cursor after the prompt', async (page, variant, renderer) => {
    await atPrompt(page);
    expectEqual(await cursor(page), { row: 5, column: 26 }, 'the cursor');
    expectEqual(await page.evaluate(() => window.quadrix.variant), variant, 'the build the page picked');
    if (renderer === 'webgl') await webglDrawing(page);
    else await sleep(500);
    expectEqual(await page.evaluate(() => window.quadrix.renderer), renderer, 'the renderer');
    expectEqual(await page.evaluate(() => [!!window.term.element.querySelector('.xterm-screen canvas:not(.xterm-link-layer)'),
      window.term.element.querySelectorAll('.xterm-rows > div').length]), renderer === 'webgl' ? [true, 0] : [false, 25],
    'the canvas and the rows of elements');
    expectEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25], 'the size');
  }],

  ['a refused year, its message and the prompt again', async (page) => {
    await atPrompt(page);
    await page.keyboard.type('500');
    await page.keyboard.press('Enter');
    await expectRows(page, 5, [prompt + ' 500', 'ENTREZ UNE ANNÉE ENTRE 1000 ET 3000', prompt], 'after 500');
    expectEqual(await cursor(page), { row: 7, column: 26 }, 'the cursor');
  }],

  ['an edited entry, then the 1998 report row for row; Space starts a new run', async (page, variant) => {
    await atPrompt(page);
    await page.keyboard.type('1888');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowLeft');
    await page.keyboard.type('99');  // overwrites the two 8s after the 1
    await expectRows(page, 5, [prompt + ' 1998'], 'Left and overwrite');
    expectEqual(await cursor(page), { row: 5, column: 29 }, 'the cursor after the overwrite');
    await page.keyboard.press('Home');
    await page.keyboard.press('Insert');
    await page.keyboard.type('2');
    await expectRows(page, 5, [prompt + ' 21998'], 'Home, Insert and 2');
    await page.keyboard.press('Backspace');
    await expectRows(page, 5, [prompt + ' 1998'], 'Backspace');
    expectEqual(await cursor(page), { row: 5, column: 26 }, 'the cursor after Backspace');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
    expectEqual(await cursor(page), { row: 20, column: 1 }, 'the cursor at the end');
    expectEqual(await page.evaluate(() => window.quadrix.status), 0, 'the exit status');
    await page.screenshot({ path: path.join(shotFolder, `${variant}-1998.png`) });
    // The report stays until a key.
    await new Promise((resolve) => setTimeout(resolve, 300));
    await expectRows(page, 1, report1998, 'the report, a moment later');
    await expectInked(page, 'the report as drawn');
    await page.keyboard.press('Space');
    await waitFor(page, () => window.quadrix.runs === 2 && window.quadrix.state === 'running', 'a new run');
    await atPrompt(page);
    await expectRows(page, 6, ['', ''], 'the rows after the prompt of the new run');
  }],

  ...restartCases.map(([what, press, line]) => [`after the end, ${what}`, async (page) => {
    await runTo1998Report(page);
    await press(page);
    await waitFor(page, () => window.quadrix.runs === 2 && window.quadrix.state === 'running', 'a new run');
    await expectRows(page, 1, [...banner, prompt + line], 'the first screen of the new run');
    await sleep(200);
    await expectRows(page, 5, [prompt + line], 'the entry a moment later');
  }]),

  ...resizeAfterEndCases.map(([fragment, what]) => [`the report survives any resize after the end: ${what}`,
    async (page, variant) => {
      await page.setViewport({ width: 1280, height: 800 });
      if (fragment) {
        await page.goto(addressWith(page, fragment));
        await page.reload();
      }
      await runTo1998Report(page);
      for (const size of [{ width: 400, height: 150 }, { width: 3840, height: 2160 }, { width: 1280, height: 800 }]) {
        await page.setViewport(size);
        await sleep(300);
        // All of it where it fits, else the rows that end with the cursor's.
        const [columns, height] = await page.evaluate(() => [window.term.cols, window.term.rows]);
        const shown = [...report1998, ''].slice(Math.max(0, 20 - height)).map((row) => row.slice(0, columns).trimEnd());
        await expectRows(page, 1, shown, `the report in ${columns} x ${height} after ${size.width} x ${size.height}`);
        await expectInked(page, `the report as drawn after ${size.width} x ${size.height}`);
        expectEqual(await page.evaluate(() => {
          const box = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
          return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight + 0.5 && box.right <= innerWidth + 0.5;
        }), true, `the 25 rows within ${size.width} x ${size.height}`);
        if (size.width === 400) {
          await page.screenshot({ path: path.join(shotFolder, `${variant}-ended-small${fragment.slice(1)}.png`) });
        }
      }
      await expectRows(page, 1, report1998, 'the whole report back at 1280 x 800');
      expectEqual(await cursor(page), { row: 20, column: 1 }, 'the cursor where the run left it');
    }]),

  ['a run leaves nothing behind: the same DOM nodes, event listeners and worker after a full collection',
    async (page, variant, renderer) => {
      // Blink's counters over the page's process, each after a full garbage
      // collection of the page's heaps (JavaScript and Blink's) once the
      // frames have settled: what runs keep, not what the collector has yet to
      // free. The keys come as xterm.js's input: typed ones would also leave
      // the steps of Blink's undo history for xterm.js's text area.
      const client = await page.createCDPSession();
      await client.send('Performance.enable');
      const frames = () => page.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
      const kept = async () => {
        await frames();
        await client.send('HeapProfiler.collectGarbage');
        await frames();
        await client.send('HeapProfiler.collectGarbage');
        const { metrics } = await client.send('Performance.getMetrics');
        const counters = Object.fromEntries(metrics.filter((metric) => ['Nodes', 'JSEventListeners', 'Documents']
          .includes(metric.name)).map((metric) => [metric.name, metric.value]));
        return { ...counters, workers: page.workers().length };
      };
      const runs = async (count) => {
        for (let i = 0; i < count; i++) {
          await atPrompt(page);
          await page.evaluate(() => window.term.input('1998\r'));
          await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
          await page.evaluate(() => window.term.input(' '));
        }
        await atPrompt(page);
      };
      // The renderer the page settles on, first.
      if (renderer === 'webgl') await webglDrawing(page);
      await runs(2);
      const after2 = await kept();
      await runs(5);
      expectEqual(await kept(), after2, 'what 5 more runs leave');
    }],

  ['Ctrl-C breaks, a key ends the run; the button starts a new one', async (page) => {
    await atPrompt(page);
    await page.keyboard.type('19');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await expectRows(page, 5, [prompt + ' 19*Break*', 'Hit any key to return to system'], 'the break');
    expectEqual(await page.evaluate(() => window.quadrix.state), 'running', 'waiting for the key');
    // Keys typed before the wait for it are discarded, and the wait begins
    // after a short pause: a key again, until one ends the run.
    const deadline = Date.now() + timeout;
    while (await page.evaluate(() => window.quadrix.state) !== 'ended' && Date.now() < deadline) {
      await page.keyboard.type('x');
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end after a key');
    expectEqual(await page.evaluate(() => window.quadrix.status), 0, 'the exit status');
    expectEqual(await cursor(page), { row: 7, column: 1 }, 'the cursor at the end');
    await page.click('#again');
    await waitFor(page, () => window.quadrix.runs === 2, 'a new run from the button');
    await atPrompt(page);
  }],

  ['a resize repaints the screen, at each size', async (page, variant) => {
    // The fitted terminal takes the window's size; what xterm.js shows is
    // wiped first, so that only the program's repaint can bring it back.
    await page.goto(page.url().replace(/#.*$/, '') + '#fit');
    await page.reload();
    await atPrompt(page);
    await page.keyboard.type('7');
    await expectRows(page, 5, [prompt + ' 7'], 'the 7 typed');
    const before = await page.evaluate(() => [window.term.cols, window.term.rows]);
    await page.evaluate(() => window.term.write('\x1b[2J'));
    await page.setViewport({ width: 480, height: 240 });
    await waitFor(page, (columns) => window.term.cols < columns, 'a smaller terminal', before[0]);
    // The banner is wider than the small terminal: only its first columns show.
    const columns = await page.evaluate(() => window.term.cols);
    await expectRows(page, 1, [...banner, prompt + ' 7'].map((row) => row.slice(0, columns).trimEnd()),
      "the cursor's part after shrinking");
    await page.screenshot({ path: path.join(shotFolder, `${variant}-small.png`) });
    await page.evaluate(() => window.term.write('\x1b[2J'));
    await page.setViewport({ width: 1000, height: 640 });
    await waitFor(page, (columns) => window.term.cols === columns, 'the terminal back to its size', before[0]);
    await expectRows(page, 1, [...banner, prompt + ' 7'], 'the whole screen again');
    await page.keyboard.type('0');
    await expectRows(page, 5, [prompt + ' 70'], 'typing after the resizes');
  }],

  ['the 80 x 25 page keeps its cells when the window changes', async (page) => {
    await atPrompt(page);
    const font = await page.evaluate(() => window.term.options.fontSize);
    await page.setViewport({ width: 640, height: 400 });
    await waitFor(page, (font) => window.term.options.fontSize < font, 'a smaller font', font);
    expectEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25], 'the size');
    await expectRows(page, 1, firstScreen, 'the first screen, smaller');
  }],

  ['the environment from the query: NO87 set, the same report', async (page) => {
    await page.goto(page.url().replace(/[?#].*$/, '') + '?NO87=ON');
    await atPrompt(page);
    await page.keyboard.type('1998');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
  }],

  ...loneEscapeCases.map(([query, what]) => [`a lone Esc erases the line once its wait is over: ${what}`, async (page) => {
    if (query) await page.goto(addressWith(page, query));
    await atPrompt(page);
    await page.keyboard.type('123');
    await expectRows(page, 5, [prompt + ' 123'], 'the 123 typed');
    await page.keyboard.press('Escape');
    await expectRows(page, 5, [prompt], 'the line after the Esc alone');
    await waitFor(page, () => window.term.buffer.active.cursorX === 25, 'the cursor after the Esc alone');
    // The Esc is spent: a digit after it is a digit, not Alt with it.
    await page.keyboard.type('7');
    await expectRows(page, 5, [prompt + ' 7'], 'a 7 after the Esc');
  }]),

  ['ESCDELAY=5000: a sequence that a pause splits stays one key; a lone Esc is Esc once the wait is over', async (page) => {
    await page.goto(addressWith(page, '?ESCDELAY=5000'));
    await atPrompt(page);
    await page.keyboard.type('123');
    await expectRows(page, 5, [prompt + ' 123'], 'the 123 typed');
    // Esc, then [ D after a pause far beyond 100 ms and far within 5 s:
    // Left, and the 4 overwrites the 3.
    await page.keyboard.press('Escape');
    await sleep(300);
    await page.keyboard.type('[D4');
    await expectRows(page, 5, [prompt + ' 124'], 'Esc [ D as Left, then 4');
    expectEqual(await cursor(page), { row: 5, column: 29 }, 'the cursor after the 4');
    await page.keyboard.press('Escape');
    await expectRows(page, 5, [prompt], 'the line once the Esc has waited');
  }],

  ...no87Cases.map(([query, shown]) => [`the query's NO87 shown before the first clearing: ${query}`, async (page) => {
    await recordScreens(page);
    await page.goto(addressWith(page, query));
    await atPrompt(page);
    const screens = await page.evaluate(() => window.screens);
    const first = screens.find((screen) => screen.some((row) => row !== ''));
    expectEqual(first && first[0], shown, 'row 1 of the first screen that shows anything');
    // The first clearing took it away.
    await expectRows(page, 1, firstScreen, 'the first screen');
  }]),

  ...fittedPages.map(([what, size, smaller, tall]) => [
    `${what}: refusals scroll the window, Ctrl-T numbers the keys on the last row, a resize shows the cursor's part`,
    async (page, variant) => {
      await page.setViewport(size);
      await page.goto(addressWith(page, '#fit'));
      await page.reload();
      await atPrompt(page);
      const [columns, height] = await page.evaluate(() => [window.term.cols, window.term.rows]);
      if (height > columns !== tall || columns <= banner[1].length) {
        throw new Error(`the fitted terminal is ${columns} x ${height}, not ${what} that holds the banner`);
      }
      // As many refusals as rows: the window scrolls well before the last.
      for (let i = 0; i < height; i++) {
        await page.keyboard.type('500');
        await page.keyboard.press('Enter');
      }
      const scrolled = windowRows(height, height);
      await expectRows(page, 1, [...scrolled, ''], 'the scrolled window, the last row blank');
      await pressControl(page, 't');
      const grid = [...scrolled, keyNumbers(columns)];
      await expectRows(page, 1, grid, 'the key numbers on the last row');
      expectEqual(await cursor(page), { row: height - 1, column: 26 }, 'the cursor after Ctrl-T');
      await page.screenshot({ path: path.join(shotFolder, `${variant}-${tall ? 'tall' : 'wide'}-key-numbers.png`) });

      // A smaller window: the grid keeps its size, the terminal shows the
      // rows that end with the cursor's. Only the repaint draws them.
      await page.evaluate(() => window.term.write('\x1b[2J'));
      await page.setViewport(smaller);
      await waitFor(page, (height) => window.term.rows < height, 'a smaller terminal', height);
      const [smallColumns, smallHeight] = await page.evaluate(() => [window.term.cols, window.term.rows]);
      const top = height - 1 - smallHeight;
      await expectRows(page, 1, grid.slice(top, top + smallHeight).map((row) => row.slice(0, smallColumns).trimEnd()),
        `the cursor's part in ${smallColumns} x ${smallHeight}`);
      expectEqual(await cursor(page), { row: smallHeight, column: 26 }, 'the cursor in the smaller terminal');
      await page.evaluate(() => window.term.write('\x1b[2J'));
      await page.setViewport(size);
      await waitFor(page, (height) => window.term.rows === height, 'the terminal back to its size', height);
      await expectRows(page, 1, grid, 'the whole screen again');
      await pressControl(page, 't');
      await expectRows(page, height, [''], 'the last row after Ctrl-T again');
    }]),

  ['a paste longer than one read of keys: its last keys count too', async (page) => {
    await atPrompt(page);
    // 1100 zeros, more than a read takes (1024 bytes): the line keeps 255
    // and beeps at the rest; after them Ctrl-U erases it for 1998.
    await paste(page, '0'.repeat(1100) + '\x15' + '1998\r');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
  }],

  ['opened as a file, the page says it must be served over http, and how', async (page, variant) => {
    await page.goto('file://' + path.resolve(pageFolder, 'index.html'));
    await waitFor(page, () => window.quadrix && window.quadrix.state === 'unserved', 'the page giving up');
    const shown = (await rows(page, 1, 25)).join('\n');
    for (const words of ['served over http', 'scripts/web serve', 'http://127.0.0.1:8080/']) {
      if (!shown.includes(words)) throw new Error(`the screen lacks "${words}":\n${shown}`);
    }
    await page.screenshot({ path: path.join(shotFolder, `${variant}-file.png`) });
  }],

  ['a lost WebGL context: the DOM renderer draws the same rows, and the run goes on', async (page, variant) => {
    await atPrompt(page);
    await webglDrawing(page);
    await page.keyboard.type('19');
    await page.evaluate(() => window.term.element.querySelector('.xterm-screen canvas:not(.xterm-link-layer)')
      .getContext('webgl2').getExtension('WEBGL_lose_context').loseContext());
    await waitFor(page, () => window.quadrix.renderer === 'dom', 'the DOM renderer');
    const drawn = () => page.evaluate(() => [...window.term.element.querySelectorAll('.xterm-rows > div')]
      .map((row) => row.textContent.trimEnd()));
    await waitFor(page, () => window.term.element.querySelectorAll('.xterm-rows > div').length === 25, 'rows drawn');
    await sleep(100);
    expectEqual((await drawn()).slice(0, 5), [...banner, prompt + ' 19'], 'the rows drawn');
    expectEqual(await page.evaluate(() => {
      const box = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
      return [window.term.cols, window.term.rows, box.left >= 0 && box.top >= 0 && box.right <= innerWidth &&
        box.bottom <= innerHeight];
    }), [80, 25, true], 'the 80 x 25 cells within the window');
    await page.keyboard.type('98');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await sleep(100);
    expectEqual((await drawn()).slice(0, 19), report1998, 'the report drawn');
    await expectInked(page, 'the report as drawn');
    await page.screenshot({ path: path.join(shotFolder, `${variant}-context-lost.png`) });
  }],

  ['the report in the PC\'s colours: light grey on black; the 16 colours of its palette', async (page, variant) => {
    await runTo1998Report(page);
    expectEqual(await cellColours(page, 2), ['aaaaaa', '000000'], 'the header line, attribute 07h');
    expectEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 0, 0)',
      'the page around the cells');
    // Each attribute's row as the renderer writes it.
    await page.evaluate((cases) => {
      let out = '\x1b[0m\x1b[2J\x1b[H';
      for (const [attribute, sgr] of cases) out += `\x1b[${sgr}m ${attribute.toString(16).padStart(2, '0')}h \u2588\u2588\u2588\u2588 \x1b[0m\r\n`;
      return new Promise((resolve) => window.term.write(out, resolve));
    }, paletteCases);
    await sleep(100);
    const wrong = [];
    for (const [i, [attribute, , foreground, background]] of paletteCases.entries()) {
      const shown = await cellColours(page, i + 1, 6);
      if (JSON.stringify(shown) !== JSON.stringify([foreground, background])) {
        wrong.push(`${attribute.toString(16)}h: ${shown.join(' on ')}, not ${foreground} on ${background}`);
      }
    }
    await page.screenshot({ path: path.join(shotFolder, `${variant}-palette.png`) });
    if (wrong.length > 0) throw new Error(wrong.join('; '));
  }],

  ...bellCases.map(([what, audioState, tones, flashes]) => [`the bell: ${what}`, async (page, variant) => {
    await recordBells(page, audioState);
    await page.reload();
    await atPrompt(page);
    await page.evaluate(() => { window.bells = 0; window.term.onBell(() => { window.bells++; }); window.holdFlash = true; });
    await page.keyboard.type('1');
    await page.keyboard.press('ArrowUp');  // refused: a beep
    await waitFor(page, () => window.bells === 1, 'the bell');
    await sleep(100);
    expectEqual(await page.evaluate(() => window.tones.map((t) => ({ ...t, length: Math.round(t.length * 1000) / 1000 }))),
      tones, 'the tones');
    const flashed = await page.evaluate(() => window.flashes.filter((f) => /xterm-screen/.test(f.element)).length);
    expectEqual(flashed, flashes, 'the flashes of the cells');
    if (flashes > 0) {
      // Held at its start: the cells inverted, their black background with them.
      expectEqual(await page.evaluate(() => {
        const style = getComputedStyle(window.term.element.querySelector('.xterm-screen'));
        return [style.filter, style.backgroundColor];
      }), ['invert(1)', 'rgb(0, 0, 0)'], 'the flashed cells');
      await page.screenshot({ path: path.join(shotFolder, `${variant}-flash.png`) });
    }
    await expectRows(page, 5, [prompt + ' 1'], 'the line after the refused key');
  }]),

  ...swallowedKeyCases.map(([what, modifiers, key, line, beeps]) => [what, async (page) => {
    await atPrompt(page);
    await page.evaluate(() => { window.bells = 0; window.term.onBell(() => { window.bells++; }); });
    await page.keyboard.type('19');
    await expectRows(page, 5, [prompt + ' 19'], 'the 19 typed');
    await pressWith(page, modifiers, key);
    await expectRows(page, 5, [prompt + line], 'the line after the key');
    if (beeps) await waitFor(page, () => window.bells === 1, 'one beep');
    else await expectRows(page, 6, ['Hit any key to return to system'], 'the break\'s prompt');
    expectEqual(await page.evaluate(() => window.bells), beeps ? 1 : 0, 'the beeps');
  }]),

  ['a click anywhere on the page gives the terminal the keys', async (page) => {
    await atPrompt(page);
    await page.evaluate(() => { window.term.blur(); document.body.focus(); });
    await page.keyboard.type('5');
    await sleep(200);
    await expectRows(page, 5, [prompt], 'nothing typed without the focus');
    await page.mouse.click(5, 320);  // the black margin left of the cells
    await page.keyboard.type('7');
    await expectRows(page, 5, [prompt + ' 7'], 'the key after the click');
  }],

  ['no scrollbar once the buffer has scrolled', async (page, variant) => {
    await atPrompt(page);
    for (let i = 0; i < 15; i++) {
      await page.keyboard.type('500');
      await page.keyboard.press('Enter');
    }
    await expectRows(page, 1, windowRows(15, 25).concat(['']), 'the scrolled window');
    await waitFor(page, () => window.term.buffer.active.baseY > 0, 'lines in the scrollback');
    // xterm.js's own scrollbar, and the native one of its viewport.
    const shown = await page.evaluate(() => [
      ...[...window.term.element.querySelectorAll('.scrollbar')].filter((bar) => bar.getBoundingClientRect().width > 0 &&
        getComputedStyle(bar).opacity !== '0'),
      ...[...window.term.element.querySelectorAll('.xterm-viewport')].filter((view) => view.offsetWidth > view.clientWidth),
    ].map((bar) => bar.className));
    expectEqual(shown, [], 'the scrollbars shown');
    await page.screenshot({ path: path.join(shotFolder, `${variant}-no-scrollbar.png`) });
  }],

  ['#reader: the screen reader mode offers the report', async (page, variant) => {
    expectEqual(await page.evaluate(() => [window.term.options.screenReaderMode,
      document.querySelectorAll('.xterm-accessibility-tree').length]), [false, 0], 'without #reader');
    await page.goto(addressWith(page, '#reader'));
    await page.reload();
    expectEqual(await page.evaluate(() => window.term.options.screenReaderMode), true, 'with #reader');
    await runTo1998Report(page);
    const deadline = Date.now() + timeout;
    let offered;
    do {
      offered = await readerRows(page, 1, report1998.length);
      if (JSON.stringify(offered) === JSON.stringify(report1998)) break;
      await sleep(50);
    } while (Date.now() < deadline);
    expectEqual(offered, report1998, 'the rows the screen reader is offered');
    await page.screenshot({ path: path.join(shotFolder, `${variant}-reader.png`) });
  }],

  ['a touch screen: a row of on-screen keys, the system keyboard on a tap, the 80 columns across a portrait screen',
    async (page, variant) => {
      expectEqual(await page.evaluate(() => getComputedStyle(document.getElementById('keys')).display), 'none',
        'the on-screen keys with a mouse');
      await page.emulate(KnownDevices['Pixel 5']);
      await page.reload();
      await atPrompt(page);
      const fits = await page.evaluate(() => {
        const screen = window.term.element.querySelector('.xterm-screen').getBoundingClientRect();
        const keys = document.getElementById('keys').getBoundingClientRect();
        return { keys: getComputedStyle(document.getElementById('keys')).display, across: screen.left >= 0 &&
          screen.right <= innerWidth + 0.5, above: screen.bottom <= keys.top + 0.5, high: keys.height >= 44 };
      });
      expectEqual(fits, { keys: 'flex', across: true, above: true, high: true },
        'the keys shown, a finger high, below the 80 columns that span the screen');
      await page.evaluate(() => { window.term.blur(); document.body.focus(); });
      await page.touchscreen.tap(100, 100);
      expectEqual(await page.evaluate(() => [document.activeElement === window.term.textarea,
        window.term.textarea.getAttribute('inputmode')]), [true, 'numeric'], 'the system keyboard, numeric, on a tap');
      // The system keyboard types digits; the rest is on-screen keys.
      await page.keyboard.type('1888');
      for (let i = 0; i < 3; i++) await tapKey(page, 'ArrowLeft');
      await page.keyboard.type('99');
      await tapKey(page, 'ArrowRight');
      await tapKey(page, 'Insert');
      await page.keyboard.type('7');
      await expectRows(page, 5, [prompt + ' 19987'], 'Left, Right and Ins');
      await tapKey(page, 'Backspace');
      await tapKey(page, 'Home');
      await tapKey(page, 'Delete');
      await tapKey(page, 'End');
      await page.keyboard.type('5');
      await expectRows(page, 5, [prompt + ' 9985'], 'Backspace, Home, Del and End');
      await tapKey(page, 'Escape');
      await expectRows(page, 5, [prompt], 'Esc');
      await page.keyboard.type('1998');
      await tapKey(page, 'Enter');
      await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
      await expectRows(page, 1, report1998, 'the report');
      await expectInked(page, 'the report as drawn');
      await page.screenshot({ path: path.join(shotFolder, `${variant}-touch.png`) });
      await tapKey(page, 'Enter');
      await atPrompt(page);
      await page.keyboard.type('19');
      await tapKey(page, 'Ctrl-C');
      await expectRows(page, 5, [prompt + ' 19*Break*'], 'Ctrl-C');
    }],

  ['copy and paste: Ctrl-C with a selection copies, Ctrl-V pastes; Ctrl-Insert and Shift-Insert too', async (page) => {
    await page.browserContext().overridePermissions(new URL(page.url()).origin,
      ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await atPrompt(page);
    await page.keyboard.type('1998');
    await expectRows(page, 5, [prompt + ' 1998'], 'the 1998 typed');
    for (const [copy, pasteKeys] of [[['Control', 'c'], ['Control', 'v']], [['Control', 'Insert'], ['Shift', 'Insert']]]) {
      await page.evaluate(() => navigator.clipboard.writeText(''));
      await dragSelect(page, 5, 26, 29);
      expectEqual(await page.evaluate(() => window.term.getSelection()), '1998', 'the selection');
      await pressWith(page, [copy[0]], copy[1]);
      await waitFor(page, () => navigator.clipboard.readText().then((text) => text === '1998'), `the copy by ${copy}`);
      await sleep(100);
      await expectRows(page, 5, [prompt + ' 1998'], `the line after ${copy}: no break`);
      await page.keyboard.press('Escape');
      await expectRows(page, 5, [prompt], 'the line erased');
      await pressWith(page, [pasteKeys[0]], pasteKeys[1]);
      await expectRows(page, 5, [prompt + ' 1998'], `the paste by ${pasteKeys}`);
    }
    // After the end a copy is no key either: the report stays.
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await dragSelect(page, 2, 2, 6);
    await pressControl(page, 'c');
    await waitFor(page, () => navigator.clipboard.readText().then((text) => text === 'Voici'), 'the copy after the end');
    await sleep(200);
    expectEqual(await page.evaluate(() => [window.quadrix.state, window.quadrix.runs]), ['ended', 1], 'no new run');
    // Without a selection Ctrl-C is the break key.
    await page.keyboard.press('Space');
    await atPrompt(page);
    await pressControl(page, 'c');
    await expectRows(page, 5, [prompt + ' *Break*'], 'Ctrl-C without a selection');
  }],

  ...pastes.map(([what, text, shown, at]) => [`a paste of ${what}: every key counts, as in a pty`, async (page) => {
    await atPrompt(page);
    await paste(page, text);
    const screen = [...banner, ...shown];
    while (screen.length < 25) screen.push('');
    await expectRows(page, 1, screen, 'the screen after the paste');
    expectEqual(await cursor(page), at, 'the cursor');
    if (text.endsWith('1998')) {
      await page.keyboard.press('Enter');
      await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
      await expectRows(page, 1, report1998, 'the report');
    }
  }]),

  ['offline: a reload and a run need no network', async (page, variant) => {
    await loadThenGoOffline(page, variant);
    await page.reload();
    await atPrompt(page);
    expectEqual(await page.evaluate(() => window.quadrix.variant), variant, 'the build the page picked offline');
    await page.keyboard.type('1998');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
  }],

  ['offline: Run again keeps the last screen until the new run draws', async (page, variant) => {
    await recordScreens(page);
    await loadThenGoOffline(page, variant);
    await page.keyboard.type('1998');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.quadrix.state === 'ended', 'the end of the run');
    await expectRows(page, 1, report1998, 'the report');
    // The report is still there right after the click, and no screen in
    // between is blank.
    const shown = await page.evaluate(() => {
      window.screens = [];
      document.getElementById('again').click();
      const buffer = window.term.buffer.active;
      return [0, 1, 2].map((row) => buffer.getLine(buffer.viewportY + row).translateToString(true).trimEnd());
    });
    expectEqual(shown, report1998.slice(0, 3), 'the rows right after the click');
    await atPrompt(page);
    const screens = await page.evaluate(() => window.screens);
    const blank = screens.findIndex((screen) => screen.every((row) => row === ''));
    expectEqual(blank, -1, 'the first blank screen among the new run\'s writes');
  }],

  ['a new build replaces the kept one at the next load, the old copy deleted', async (page, variant) => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrix-build-'));
    fs.cpSync(pageFolder, folder, { recursive: true });
    const own = await ownServer(folder, variant);
    const kept = () => page.evaluate(() => caches.keys());
    try {
      await page.goto(own.url);
      await atPrompt(page);
      await offlineReady(page);
      const before = await kept();
      expectEqual(before.length, 1, 'the caches of the first build');
      // Another build: a marker in the page, the service worker stamped anew.
      const index = path.join(folder, 'index.html');
      fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="build" content="next">\n<title>'));
      const build = spawnSync(process.execPath, [path.join(here, 'stamp.mjs'), folder], { encoding: 'utf8' });
      if (build.status !== 0) throw new Error(`stamp.mjs: ${build.stderr}`);
      await page.reload();
      await atPrompt(page);
      // The reload found the new service worker; it takes over and keeps the new build only.
      await waitFor(page, (build) => caches.keys().then((names) => names.length === 1 && names[0].endsWith(' ' + build)),
        'the new build kept, the old one deleted', build.stdout.trim());
      await page.reload();
      await atPrompt(page);
      expectEqual(await page.evaluate(() => document.querySelector('meta[name=build]')?.content), 'next', 'the page served');
    } finally {
      own.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  }],

  ['the manifest is linked and served with its icons; Chromium finds the page installable', async (checked) => {
    // Not in a context of its own: Chromium offers no install there.
    const page = await checked.browser().defaultBrowserContext().newPage();
    try {
      await page.goto(checked.url());
      await installable(page);
    } finally {
      await page.close();
    }
  }],
];

// Loads the page from a server of its own until the service worker keeps
// it, then stops that server and takes the page offline.
async function loadThenGoOffline(page, variant) {
  const own = await ownServer(pageFolder, variant);
  try {
    await page.goto(own.url);
    await atPrompt(page);
    await offlineReady(page);
  } finally {
    own.stop();
  }
  await page.setOfflineMode(true);
}

// The manifest linked and served, its icons, and what Chromium says of installing the page.
async function installable(page) {
  await atPrompt(page);
  await offlineReady(page);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const response = await fetch(link.href);
    const body = await response.json();
    const icons = await Promise.all(body.icons.map((icon) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
      image.onerror = () => resolve('no image');
      image.src = new URL(icon.src, link.href).href;
    })));
    return { type: response.headers.get('content-type'), display: body.display, sizes: body.icons.map((icon) => icon.sizes), icons };
  });
  expectEqual(manifest, { type: 'application/manifest+json', display: 'standalone', sizes: ['192x192', '512x512'],
    icons: ['192x192', '512x512'] }, 'the manifest');
  const client = await page.createCDPSession();
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  expectEqual(installabilityErrors, [], 'what keeps Chromium from offering to install it');
}

function within(promise, milliseconds, what) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no end within ${milliseconds} ms`)), milliseconds);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

async function main() {
  const { server, url } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrix-chromium-'));
  let browser;
  let passed = 0, failed = 0;
  try {
    for (const renderer of ['webgl', 'dom']) {
      shotFolder = renderer === 'webgl' ? shotRoot : path.join(shotRoot, 'dom');
      fs.mkdirSync(shotFolder, { recursive: true });
      browser = await launch(profile, { webgl: renderer === 'webgl' });
      await runChecks(browser, renderer);
      await browser.close();
      browser = null;
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;

  async function runChecks(browser, renderer) {
    const label = (variant) => (renderer === 'webgl' ? variant : `${variant}, DOM renderer`);
    for (const [variant, address] of [['worker', url], ['async', url + 'plain/']]) {
      for (const [name, check] of checks) {
        if (only && !name.includes(only)) continue;
        if (renderer === 'dom' && !rendererChecks.some((start) => name.startsWith(start))) continue;
        // QUADRIX_CHECK=text runs only the checks whose name holds it.
        if (process.env.QUADRIX_CHECK && !name.includes(process.env.QUADRIX_CHECK)) continue;
        // A context of its own: a page that hangs keeps its renderer to itself.
        const context = await browser.createBrowserContext();
        const errors = [];
        let page = null;
        try {
          await within((async () => {
            page = await context.newPage();
            page.on('pageerror', (error) => errors.push(error.message));
            await page.setViewport({ width: 1000, height: 640 });
            await page.goto(address, { waitUntil: 'load' });
            await check(page, variant, renderer);
          })(), checkLimit, 'the check');
          if (errors.length > 0) throw new Error(`errors in the page: ${errors.join('; ')}`);
          console.log(`PASS ${label(variant)}: ${name}`);
          passed++;
        } catch (error) {
          console.log(`FAIL ${label(variant)}: ${name}\n  ${String(error.message).replace(/\n/g, '\n  ')}`);
          if (page) {
            await within(page.screenshot({ path: path.join(shotFolder, `${variant}-failed-${passed + failed}.png`) }),
              timeout, 'the screenshot').catch(() => {});
          }
          failed++;
        } finally {
          await within(context.close(), timeout, 'closing the page').catch(() => {});
        }
      }
    }
  }
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
