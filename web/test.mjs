// The page as a user sees it, in headless Chromium, for both builds:
//   node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README
// The Web Worker build is served with cross-origin isolation, the ASYNCIFY
// build without it (under /plain/), as a plain static host would serve it.
// Each check starts from a fresh page, in a browser context of its own;
// screenshots go to SCREENSHOT_FOLDER.
// Prints one line per check and "N passed, N failed"; exits 1 on a failure.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './chromium.mjs';

const [pageFolder, shotFolder, readme] = process.argv.slice(2);
if (!readme) {
  console.error('usage: node test.mjs PAGE_FOLDER SCREENSHOT_FOLDER README');
  process.exit(2);
}
fs.mkdirSync(shotFolder, { recursive: true });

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

const checks = [
  ['the first screen, the cursor after the prompt', async (page, variant) => {
    await atPrompt(page);
    expectEqual(await cursor(page), { row: 5, column: 26 }, 'the cursor');
    expectEqual(await page.evaluate(() => window.quadrix.variant), variant, 'the build the page picked');
    expectEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25], 'the size');
  }],

  ['a refused year, its message and the prompt again', async (page) => {
    await atPrompt(page);
    await page.keyboard.type('500');
    await page.keyboard.press('Enter');
    await expectRows(page, 5, [prompt + ' 500', 'ENTREZ UNE ANNÉE ENTRE 1000 ET 3000', prompt], 'after 500');
    expectEqual(await cursor(page), { row: 7, column: 26 }, 'the cursor');
  }],

  ['an edited entry, then the 1998 report row for row; a key starts a new run', async (page, variant) => {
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
    await page.keyboard.type('x');
    await waitFor(page, () => window.quadrix.runs === 2 && window.quadrix.state === 'running', 'a new run');
    await atPrompt(page);
    await expectRows(page, 6, ['', ''], 'the rows after the prompt of the new run');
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
    const own = await ownServer(pageFolder, variant);
    try {
      await page.goto(own.url);
      await atPrompt(page);
      await offlineReady(page);
    } finally {
      own.stop();
    }
    await page.setOfflineMode(true);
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
    const own = await ownServer(pageFolder, variant);
    try {
      await page.goto(own.url);
      await atPrompt(page);
      await offlineReady(page);
    } finally {
      own.stop();
    }
    await page.setOfflineMode(true);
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
    browser = await launch(profile);
    for (const [variant, address] of [['worker', url], ['async', url + 'plain/']]) {
      for (const [name, check] of checks) {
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
            await check(page, variant);
          })(), checkLimit, 'the check');
          if (errors.length > 0) throw new Error(`errors in the page: ${errors.join('; ')}`);
          console.log(`PASS ${variant}: ${name}`);
          passed++;
        } catch (error) {
          console.log(`FAIL ${variant}: ${name}\n  ${String(error.message).replace(/\n/g, '\n  ')}`);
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
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
